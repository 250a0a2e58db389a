#include "ui/pages/AdvancedPanel.h"

#include "engine/EngineConstants.h"
#include "engine/Parameters.h"
#include "engine/TempoSync.h"
#include "ui/widgets/TarnLookAndFeel.h"

#include <cmath>

namespace corvane
{
namespace fxformat
{
juce::String rate (float hz)
{
    return juce::String (hz, hz < 10.0f ? 2 : 1) + " Hz";
}

juce::String division (float index)
{
    const auto i = juce::roundToInt (index);
    const auto& names = rateDivisions();
    return juce::isPositiveAndBelow (i, names.size()) ? names[i] : juce::String();
}

juce::String percent (float value)
{
    return juce::String (juce::roundToInt (value)) + "%";
}

juce::String milliseconds (float ms)
{
    return juce::String (ms, 1) + " ms";
}

juce::String kilo (float value)
{
    return value >= 1000.0f ? juce::String (value / 1000.0f, 1) + "k" : juce::String (juce::roundToInt (value));
}

juce::String lowCut (float hz)
{
    return isLowCutOff (hz) ? juce::String ("OFF") : juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String highCut (float hz)
{
    return isHighCutOff (hz) ? juce::String ("OFF") : kilo (hz) + " Hz";
}

juce::String oneDecimal (float value)
{
    return juce::String (value, 1);
}

juce::String multiplier (float value)
{
    return "x" + juce::String (juce::roundToInt (value));
}
} // namespace fxformat

namespace
{
constexpr juce::uint32 pageBody = 0xff0e1529;
constexpr double animationSteps = 30.0; // steps a second at the editor's 33 ms tick
constexpr double slowRate = 0.35;       // hertz of the doubler and bit-crusher motion
constexpr double unsyncedFallbackRate = 0.5;

double fractionalPart (double x)
{
    return x - std::floor (x);
}

using Knob = CardInfo::Knob;
using Preset = CardInfo::QuickPreset;

CardInfo card (const char* title, int kind, juce::uint32 accent, const char* on, const char* sync,
               const char* rateId, const char* divisionId, std::vector<Knob> knobs, std::vector<Preset> presets)
{
    CardInfo info;
    info.title = title;
    info.kind = kind;
    info.accent = juce::Colour (accent);
    info.onParameter = on;
    info.syncParameter = sync;
    info.rateParameter = rateId;
    info.divisionParameter = divisionId;
    info.knobs = std::move (knobs);
    info.quickPresets = std::move (presets);
    return info;
}

std::vector<CardInfo> cardInfos()
{
    using namespace fxformat;
    constexpr auto cyan = palette::accent;
    constexpr auto pink = palette::accentPink;

    // clang-format off
    std::vector<CardInfo> infos;

    infos.push_back (card ("FLANGER", 0, cyan, "fxFlangerOn", "fxFlangerSync", "fxFlangerRate", "fxFlangerDiv",
        { { "fxFlangerRate", "RATE", rate }, { "fxFlangerDiv", "DIV", division },
            { "fxFlangerDepth", "DEPTH", percent }, { "fxFlangerFeedback", "FB", percent },
            { "fxFlangerMix", "MIX", percent } },
        {
            { "Jet Sweep", { { "fxFlangerRate", 0.15f }, { "fxFlangerDepth", 80.0f }, { "fxFlangerFeedback", 70.0f }, { "fxFlangerMix", 50.0f } } },
            { "Subtle Motion", { { "fxFlangerRate", 0.3f }, { "fxFlangerDepth", 40.0f }, { "fxFlangerFeedback", 30.0f }, { "fxFlangerMix", 25.0f } } },
            { "Metallic", { { "fxFlangerRate", 1.5f }, { "fxFlangerDepth", 60.0f }, { "fxFlangerFeedback", 85.0f }, { "fxFlangerMix", 50.0f } } },
            { "Synced 1 Bar", { { "fxFlangerSync", 1.0f }, { "fxFlangerDiv", 0.0f }, { "fxFlangerDepth", 70.0f }, { "fxFlangerFeedback", 60.0f }, { "fxFlangerMix", 45.0f } } },
        }));

    infos.push_back (card ("CHORUS", 1, cyan, "fxChorusOn", "fxChorusSync", "fxChorusRate", "fxChorusDiv",
        { { "fxChorusRate", "RATE", rate }, { "fxChorusDiv", "DIV", division },
            { "fxChorusDepth", "DEPTH", percent }, { "fxChorusFeedback", "FB", percent },
            { "fxChorusDelay", "DELAY", milliseconds }, { "fxChorusMix", "MIX", percent } },
        {
            { "Wide Vocal", { { "fxChorusRate", 0.6f }, { "fxChorusDepth", 35.0f }, { "fxChorusDelay", 12.0f }, { "fxChorusFeedback", 10.0f }, { "fxChorusMix", 35.0f } } },
            { "80s Lush", { { "fxChorusRate", 0.9f }, { "fxChorusDepth", 60.0f }, { "fxChorusDelay", 18.0f }, { "fxChorusFeedback", 20.0f }, { "fxChorusMix", 50.0f } } },
            { "Thicken", { { "fxChorusRate", 0.3f }, { "fxChorusDepth", 20.0f }, { "fxChorusDelay", 8.0f }, { "fxChorusFeedback", 0.0f }, { "fxChorusMix", 25.0f } } },
            { "Vibrato", { { "fxChorusRate", 5.0f }, { "fxChorusDepth", 30.0f }, { "fxChorusDelay", 5.0f }, { "fxChorusFeedback", 0.0f }, { "fxChorusMix", 100.0f } } },
        }));

    infos.push_back (card ("PHASER", 2, cyan, "fxPhaserOn", "fxPhaserSync", "fxPhaserRate", "fxPhaserDiv",
        { { "fxPhaserRate", "RATE", rate }, { "fxPhaserDiv", "DIV", division },
            { "fxPhaserDepth", "DEPTH", percent }, { "fxPhaserFeedback", "FB", percent },
            { "fxPhaserFreq", "FREQ", kilo }, { "fxPhaserMix", "MIX", percent } },
        {
            { "Slow Swirl", { { "fxPhaserRate", 0.2f }, { "fxPhaserDepth", 70.0f }, { "fxPhaserFeedback", 50.0f }, { "fxPhaserFreq", 800.0f }, { "fxPhaserMix", 45.0f } } },
            { "Psych 1/8", { { "fxPhaserSync", 1.0f }, { "fxPhaserDiv", 5.0f }, { "fxPhaserDepth", 80.0f }, { "fxPhaserFeedback", 70.0f }, { "fxPhaserFreq", 1200.0f }, { "fxPhaserMix", 50.0f } } },
            { "Subtle", { { "fxPhaserRate", 0.4f }, { "fxPhaserDepth", 40.0f }, { "fxPhaserFeedback", 30.0f }, { "fxPhaserFreq", 1000.0f }, { "fxPhaserMix", 25.0f } } },
        }));

    infos.push_back (card ("TREMOLO", 3, cyan, "fxTremOn", "fxTremSync", "fxTremRate", "fxTremDiv",
        { { "fxTremRate", "RATE", rate }, { "fxTremDiv", "DIV", division }, { "fxTremDepth", "DEPTH", percent },
            { "fxTremShape", "SHAPE", percent }, { "fxTremStereo", "STEREO", percent } },
        {
            { "Slow Pulse", { { "fxTremSync", 1.0f }, { "fxTremDiv", 2.0f }, { "fxTremDepth", 40.0f }, { "fxTremShape", 0.0f }, { "fxTremStereo", 0.0f } } },
            { "Helicopter", { { "fxTremRate", 12.0f }, { "fxTremDepth", 90.0f }, { "fxTremShape", 60.0f }, { "fxTremStereo", 0.0f } } },
            { "Trance Gate", { { "fxTremSync", 1.0f }, { "fxTremDiv", 8.0f }, { "fxTremDepth", 100.0f }, { "fxTremShape", 100.0f }, { "fxTremStereo", 0.0f } } },
            { "Auto Pan", { { "fxTremSync", 1.0f }, { "fxTremDiv", 2.0f }, { "fxTremDepth", 70.0f }, { "fxTremShape", 20.0f }, { "fxTremStereo", 100.0f } } },
            { "Half-Time Wobble", { { "fxTremSync", 1.0f }, { "fxTremDiv", 1.0f }, { "fxTremDepth", 60.0f }, { "fxTremShape", 30.0f }, { "fxTremStereo", 40.0f } } },
        }));

    infos.push_back (card ("WIDENER", 4, pink, "fxWidenOn", "", "", "",
        { { "fxWidenWidth", "WIDTH", percent }, { "fxWidenMonoLow", "MONO LOW", lowCut },
            { "fxWidenHaas", "HAAS", milliseconds } },
        {
            { "Subtle", { { "fxWidenWidth", 130.0f }, { "fxWidenMonoLow", 120.0f }, { "fxWidenHaas", 0.0f } } },
            { "Wide", { { "fxWidenWidth", 170.0f }, { "fxWidenMonoLow", 150.0f }, { "fxWidenHaas", 0.0f } } },
            { "Haas Spread", { { "fxWidenWidth", 140.0f }, { "fxWidenMonoLow", 150.0f }, { "fxWidenHaas", 12.0f } } },
            { "Mono Check", { { "fxWidenWidth", 0.0f }, { "fxWidenMonoLow", 20.0f }, { "fxWidenHaas", 0.0f } } },
        }));
    infos.back().needsTwoChannels = true;

    infos.push_back (card ("DOUBLER", 5, pink, "fxDoublerOn", "", "", "",
        { { "fxDoublerMix", "MIX", percent }, { "fxDoublerSpread", "SPREAD", percent },
            { "fxDoublerDetune", "DETUNE", percent }, { "fxDoublerTone", "TONE", kilo } },
        {
            { "Tight Double", { { "fxDoublerMix", 40.0f }, { "fxDoublerSpread", 20.0f }, { "fxDoublerDetune", 30.0f }, { "fxDoublerTone", 12000.0f } } },
            { "Wide Stack", { { "fxDoublerMix", 60.0f }, { "fxDoublerSpread", 80.0f }, { "fxDoublerDetune", 50.0f }, { "fxDoublerTone", 9000.0f } } },
            { "Lo-Fi Double", { { "fxDoublerMix", 50.0f }, { "fxDoublerSpread", 50.0f }, { "fxDoublerDetune", 80.0f }, { "fxDoublerTone", 4000.0f } } },
        }));

    infos.push_back (card ("BITCRUSH", 6, pink, "fxCrushOn", "", "", "",
        { { "fxCrushBits", "BITS", oneDecimal }, { "fxCrushDownsample", "DOWNSAMPLE", multiplier },
            { "fxCrushMix", "MIX", percent } },
        {
            { "Light Grit", { { "fxCrushBits", 12.0f }, { "fxCrushDownsample", 2.0f }, { "fxCrushMix", 40.0f } } },
            { "Phone", { { "fxCrushBits", 8.0f }, { "fxCrushDownsample", 6.0f }, { "fxCrushMix", 70.0f } } },
            { "8-Bit", { { "fxCrushBits", 6.0f }, { "fxCrushDownsample", 10.0f }, { "fxCrushMix", 100.0f } } },
            { "Destroyed", { { "fxCrushBits", 4.0f }, { "fxCrushDownsample", 30.0f }, { "fxCrushMix", 80.0f } } },
        }));

    infos.push_back (card ("UTILITY", 7, cyan, "", "", "", "",
        { { "lowCut", "LOW CUT", lowCut }, { "highCut", "HIGH CUT", highCut }, { "mix", "MIX", percent } },
        {
            { "Full Range", { { "lowCut", 20.0f }, { "highCut", 20000.0f }, { "mix", 100.0f } } },
            { "Vocal Clean", { { "lowCut", 80.0f }, { "highCut", 18000.0f }, { "mix", 100.0f } } },
            { "Telephone", { { "lowCut", 300.0f }, { "highCut", 3400.0f }, { "mix", 100.0f } } },
            { "Parallel 50%", { { "mix", 50.0f } } },
        }));

    // clang-format on
    return infos;
}
} // namespace

AdvancedPanel::AdvancedPanel (juce::AudioProcessorValueTreeState& parameterState, EditHistory* history)
    : state (parameterState)
{
    for (auto& info : cardInfos())
    {
        auto fxCard = std::make_unique<FxCard> (state, std::move (info), history);
        addAndMakeVisible (*fxCard);
        cards.push_back (std::move (fxCard));
    }
}

AdvancedPanel::~AdvancedPanel() = default;

void AdvancedPanel::setNumChannels (int numChannels)
{
    for (auto& fxCard : cards)
        fxCard->setMono (numChannels == 1);
}

FxCard* AdvancedPanel::findCard (const juce::String& title) const noexcept
{
    for (auto& fxCard : cards)
        if (fxCard->getInfo().title == title)
            return fxCard.get();
    return nullptr;
}

void AdvancedPanel::resized()
{
    const auto cw = juce::jmax ((getWidth() - 62) / 4, 0);
    const auto ch = juce::jmax ((getHeight() - 64) / 2, 0);
    for (size_t i = 0; i < cards.size(); ++i)
    {
        const auto column = (int) i % 4;
        const auto row = (int) i / 4;
        cards[i]->setBounds (16 + column * (cw + 10), 44 + row * (ch + 10), cw, ch);
    }
}

void AdvancedPanel::paint (juce::Graphics& g)
{
    const auto W = (float) juce::jmax (getWidth() - 2, 0);
    const auto H = (float) juce::jmax (getHeight() - 2, 0);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 140));
    g.fillRoundedRectangle (1.0f, 7.0f, W, H, 16.0f);
    g.setColour (juce::Colour (pageBody));
    g.fillRoundedRectangle (1.0f, 1.0f, W, H, 16.0f);
    g.setColour (juce::Colour (palette::accent).withAlpha ((juce::uint8) 128));
    g.drawRoundedRectangle (1.0f, 1.0f, W, H, 16.0f, 1.0f);

    const auto m = juce::jmin (H, 40.0f);
    const auto o = juce::jmax (W - 36.0f, 0.0f);
    g.setColour (juce::Colour (palette::accent));
    g.fillEllipse (19.0f, m / 2.0f + 1.0f - 3.5f, 7.0f, 7.0f);

    // Laying out the header texts costs more than a picture frame; the animation's repaints
    // never reach the header, so skip it when the clip lies elsewhere.
    if (! g.clipRegionIntersects (juce::Rectangle<float> (1.0f, 1.0f, W, m).getSmallestIntegerContainer()))
        return;

    g.setColour (juce::Colour (palette::mainText));
    g.setFont (makeFont (13.0f, true, 0.06f));
    g.drawText ("ADD FX / ADVANCED", juce::Rectangle<float> (35.0f, 1.0f, juce::jmax (o + 19.0f - 35.0f, 0.0f), m),
                juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (palette::dimText));
    g.setFont (makeFont (11.0f, false, 0.0f));
    g.drawText ("Click a name to turn it on   |   SYNC locks the rate to the tempo   |   PRESETS for quick sounds",
                juce::Rectangle<float> (19.0f, 1.0f, o, m), juce::Justification::centredRight, true);
}

double AdvancedPanel::cardRate (const FxCard& fxCard, double bpm) const
{
    const auto& rateId = fxCard.getRateParameterId();
    if (rateId.isEmpty())
        return unsyncedFallbackRate;

    const auto& divisionId = fxCard.getDivisionParameterId();
    if (fxCard.getSyncParameterId().isNotEmpty() && fxCard.isSyncOn() && divisionId.isNotEmpty())
    {
        auto* division = state.getParameter (divisionId);
        const auto index = division != nullptr ? juce::roundToInt (division->convertFrom0to1 (division->getValue())) : 0;
        return syncedRateHz (bpm, index);
    }

    if (auto* rateParameter = state.getParameter (rateId))
        return rateParameter->convertFrom0to1 (rateParameter->getValue());
    return unsyncedFallbackRate;
}

void AdvancedPanel::animate (double hostBpm)
{
    for (auto& fxCard : cards)
    {
        fxCard->setTempo (hostBpm);
        const auto rateHz = cardRate (*fxCard, hostBpm);
        fxCard->setPhases (fractionalPart (fxCard->getRatePhase() + rateHz / animationSteps),
                           fractionalPart (fxCard->getSlowPhase() + slowRate / animationSteps));
        if (fxCard->pictureNeedsRepaint())
            fxCard->repaint (fxCard->getAnimatedArea());
    }
}
} // namespace corvane
