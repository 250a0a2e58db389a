/*
 * Builds the page of effect cards, lays them out in a grid and drives the motion of their
 * pictures. Card descriptions are turned into CardInfo values, with a text formatter looked up for
 * each knob, and the constructor moves each into an FxCard that the panel owns. From then on the
 * card order in the vector decides the grid position. The animate method is the clock: on each
 * call it works out a rate for each card from its parameters and the host tempo, moves the card's
 * two phases and repaints just the pictures that ask for it.
 */
#include "ui/pages/AdvancedPanel.h"

#include "engine/EngineConstants.h"
#include "engine/FxRack.h"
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
    // The number of decimals is chosen before rounding, so 9.996 still takes the two-decimal form
    // and reads "10.00 Hz".
    return juce::String (hz, hz < 10.0f ? 2 : 1) + " Hz";
}

juce::String division (float index)
{
    // The parameter holds the choice index as a float, so it is rounded before the lookup; the
    // range check keeps a stray index from reading outside the list.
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
    // Values from 999.5 up to 1000 round to a plain "1000", because the "k" form is chosen on the
    // unrounded value; 3400 reads "3.4k".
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
constexpr double animationSteps = 30.0; // steps a second at the editor's 33 ms tick
constexpr double slowRate = 0.35;       // hertz of the doubler and bit-crusher motion
// In hertz; used for a card that names no rate parameter, or one whose rate parameter the state
// doesn't know.
constexpr double unsyncedFallbackRate = 0.5;

double fractionalPart (double x)
{
    // Floor rather than truncation keeps the result from 0 up to 1 for negative input too: -0.25
    // gives 0.75.
    return x - std::floor (x);
}

TarnKnob::Formatter formatterFor (ValueText text)
{
    using namespace fxformat;
    switch (text)
    {
        case ValueText::rate: return rate;
        case ValueText::division: return division;
        case ValueText::percent: return percent;
        case ValueText::milliseconds: return milliseconds;
        case ValueText::kilo: return kilo;
        case ValueText::lowCut: return lowCut;
        case ValueText::highCut: return highCut;
        case ValueText::oneDecimal: return oneDecimal;
        case ValueText::multiplier: return multiplier;
        case ValueText::number: break;
    }
    // Plain numbers end up here, as does any value that matches no case, so the returned formatter
    // is never empty.
    return [] (float value) { return juce::String (juce::roundToInt (value)); };
}

// The utility filters' card, after the rack's.
const CardDescription& utilityCard()
{
    // clang-format off
    static const CardDescription description {
        "UTILITY", CardArt::cutResponse, CardAccent::cyan, "", "", "", "",
        { { "lowCut", "LOW CUT" }, { "highCut", "HIGH CUT" }, { "mix", "MIX" } },
        {
            { "Full Range", { { "lowCut", 20.0f }, { "highCut", 20000.0f }, { "mix", 100.0f } } },
            { "Vocal Clean", { { "lowCut", 80.0f }, { "highCut", 18000.0f }, { "mix", 100.0f } } },
            { "Telephone", { { "lowCut", 300.0f }, { "highCut", 3400.0f }, { "mix", 100.0f } } },
            { "Parallel 50%", { { "mix", 50.0f } } },
        },
    };
    // clang-format on
    return description;
}

CardInfo cardInfo (const CardDescription& description)
{
    CardInfo info;
    info.title = description.title;
    info.art = description.art;
    info.accent = juce::Colour (description.accent == CardAccent::pink ? palette::accentPink : palette::accent);
    info.onParameter = description.onParameter;
    info.syncParameter = description.syncParameter;
    info.rateParameter = description.rateParameter;
    info.divisionParameter = description.divisionParameter;
    info.needsTwoChannels = description.needsTwoChannels;
    for (const auto& knob : description.knobs)
    {
        // The value text comes from the engine's parameter table, so a card can't disagree with
        // it. An unknown ID stops a debug build; a release build shows that knob as a rounded
        // number.
        const auto index = findParameterIndex (knob.parameterId);
        jassert (index >= 0);
        const auto text = index >= 0 ? parameterTable()[(size_t) index].text : ValueText::number;
        info.knobs.push_back ({ knob.parameterId, knob.label, formatterFor (text) });
    }
    for (const auto& preset : description.quickPresets)
    {
        CardInfo::QuickPreset quick { preset.name, {} };
        for (const auto& [id, value] : preset.values)
            quick.values.emplace_back (id, value);
        info.quickPresets.push_back (std::move (quick));
    }
    return info;
}

// One card per rack effect in the rack's shown order, then the utility card.
template <typename... Effects>
std::vector<CardInfo> cardInfos (std::tuple<Effects...>*)
{
    // Expansion inside braces runs left to right, which is what makes the cards follow the order
    // of the tuple's types.
    std::vector<CardInfo> infos { cardInfo (Effects::card())... };
    infos.push_back (cardInfo (utilityCard()));
    return infos;
}
} // namespace

AdvancedPanel::AdvancedPanel (juce::AudioProcessorValueTreeState& parameterState, EditHistory* history)
    : state (parameterState)
{
    // The null pointer just carries the tuple type for deduction and is never read. The loop owns
    // the temporary vector, so each info can be moved out of it.
    for (auto& info : cardInfos (static_cast<FxRack::Shown*> (nullptr)))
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
    // Exact match on the title, first hit wins. The panel keeps ownership of the returned card.
    for (auto& fxCard : cards)
        if (fxCard->getInfo().title == title)
            return fxCard.get();
    return nullptr;
}

juce::Rectangle<int> AdvancedPanel::cardBounds (int index, int count, int width, int height) noexcept
{
    // Below the header, 16 from the sides, 10 from the bottom and between cards.
    constexpr int side = 16, top = 44, bottom = 10, gap = 10;
    // Up to four cards share one row. With 8 cards on a 1000 by 500 page there are 2 rows of 4,
    // each card 938 / 4 = 234 wide and 436 / 2 = 218 high, so card 5 (column 1, row 1) lies at x =
    // 260, y = 272.
    const int rows = count > 4 ? 2 : 1;
    // Rounds up, so 5 cards give 3 columns and a shorter second row. The minimum of 1 avoids
    // dividing by zero when there are no cards.
    const int columns = juce::jmax (1, (count + rows - 1) / rows);
    // A page too small for its margins gives empty cards rather than negative sizes.
    const auto cw = juce::jmax ((width - 2 * side - (columns - 1) * gap) / columns, 0);
    const auto ch = juce::jmax ((height - top - bottom - (rows - 1) * gap) / rows, 0);
    return { side + (index % columns) * (cw + gap), top + (index / columns) * (ch + gap), cw, ch };
}

void AdvancedPanel::resized()
{
    for (size_t i = 0; i < cards.size(); ++i)
        cards[i]->setBounds (cardBounds ((int) i, (int) cards.size(), getWidth(), getHeight()));
}

void AdvancedPanel::paint (juce::Graphics& g)
{
    const auto W = (float) juce::jmax (getWidth() - 2, 0);
    const auto H = (float) juce::jmax (getHeight() - 2, 0);

    // Painted first and 6 pixels lower, so the page body drawn next covers all but its lower edge.
    g.setColour (juce::Colour (palette::black).withAlpha ((juce::uint8) 140));
    g.fillRoundedRectangle (1.0f, 7.0f, W, H, 16.0f);
    g.setColour (juce::Colour (palette::advancedPageBody));
    g.fillRoundedRectangle (1.0f, 1.0f, W, H, 16.0f);
    g.setColour (juce::Colour (palette::accent).withAlpha ((juce::uint8) 128));
    g.drawRoundedRectangle (1.0f, 1.0f, W, H, 16.0f, 1.0f);

    // m is the header height, less than 40 on a very low page; o is the text width with 18 pixels
    // kept free inside each side of the body.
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
    // Starts to the right of the dot and ends at o + 19, the same right edge as the hint text
    // below.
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
    // The tempo sets the rate only if the card has a sync switch, it is on and a division
    // parameter is named; otherwise the free rate applies.
    if (fxCard.getSyncParameterId().isNotEmpty() && fxCard.isSyncOn() && divisionId.isNotEmpty())
    {
        auto* division = state.getParameter (divisionId);
        // getValue is normalised from 0 to 1, so it is converted back to the plain choice index. A
        // division missing from the state counts as index 0.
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
        // Each step adds a thirtieth of the rate: 0.5 Hz moves the phase by 1/60, a full cycle in
        // 60 steps or about 2 seconds. Adding to the old phase lets a rate change alter the speed
        // without a jump in the picture. The step is fixed, so calling at another pace changes the
        // speed.
        fxCard->setPhases (fractionalPart (fxCard->getRatePhase() + rateHz / animationSteps),
                           fractionalPart (fxCard->getSlowPhase() + slowRate / animationSteps));
        // Asked after the tempo and phases are set. Repainting the picture's area alone also lets
        // paint skip the header texts.
        if (fxCard->pictureNeedsRepaint())
            fxCard->repaint (fxCard->getAnimatedArea());
    }
}
} // namespace corvane
