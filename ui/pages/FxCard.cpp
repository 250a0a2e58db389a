#include "ui/pages/FxCard.h"

#include "ui/widgets/TarnLookAndFeel.h"

#include <cmath>

namespace corvane
{
namespace
{
constexpr float dimmedKnobAlpha = 0.45f;
constexpr float dimmedPictureAlpha = 0.35f;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

void styleToggle (juce::TextButton& button, const juce::String& text, juce::Colour accent, double fontSize)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonOnColourId, accent);
    button.getProperties().set ("fontSize", fontSize);
}
} // namespace

FxCard::FxCard (juce::AudioProcessorValueTreeState& parameterState, FxCardSpec description)
    : state (parameterState)
    , spec (std::move (description))
{
    KnobStyle style;
    style.accent = spec.accent;
    style.bipolar = false;
    style.compact = false;
    style.layout = 0;
    style.valueFontSize = 12.0f;

    for (const auto& entry : spec.knobs)
    {
        auto knob = std::make_unique<TarnKnob> (state, entry.parameterId, entry.label, entry.formatter, style);
        addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
    }

    if (spec.onParameter.isNotEmpty())
    {
        titleToggle = std::make_unique<juce::TextButton>();
        styleToggle (*titleToggle, spec.title, spec.accent, 10.5);
        titleToggle->onStateChange = [this] { refreshState(); };
        addAndMakeVisible (*titleToggle);
        if (auto* parameter = state.getParameter (spec.onParameter))
            onAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, *titleToggle, nullptr);
    }

    if (spec.syncParameter.isNotEmpty())
    {
        syncToggle = std::make_unique<juce::TextButton>();
        styleToggle (*syncToggle, "SYNC", spec.accent, 9.5);
        syncToggle->setTooltip ("Sync the rate to the DAW tempo");
        syncToggle->onStateChange = [this] { refreshState(); };
        addAndMakeVisible (*syncToggle);
        if (auto* parameter = state.getParameter (spec.syncParameter))
            syncAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, *syncToggle, nullptr);
    }

    if (! spec.quickPresets.empty())
    {
        presetsButton = std::make_unique<juce::TextButton> ("PRESETS");
        presetsButton->setButtonText ("PRESETS");
        presetsButton->getProperties().set ("fontSize", 9.5);
        presetsButton->onClick = [this] { showQuickPresetMenu(); };
        addAndMakeVisible (*presetsButton);
    }

    refreshState();
}

FxCard::~FxCard()
{
    syncAttachment.reset();
    onAttachment.reset();
}

bool FxCard::isSyncOn() const noexcept
{
    return syncToggle != nullptr && syncToggle->getToggleState();
}

bool FxCard::isLit() const noexcept
{
    return titleToggle == nullptr || titleToggle->getToggleState();
}

TarnKnob* FxCard::findKnob (const juce::String& parameterId) const noexcept
{
    for (size_t i = 0; i < knobs.size(); ++i)
        if (spec.knobs[i].parameterId == parameterId)
            return knobs[i].get();
    return nullptr;
}

void FxCard::refreshState()
{
    const auto synced = isSyncOn();

    if (spec.rateParameter.isNotEmpty())
        if (auto* rate = findKnob (spec.rateParameter))
            rate->setVisible (! synced);

    if (spec.divisionParameter.isNotEmpty())
        if (auto* division = findKnob (spec.divisionParameter))
            division->setVisible (synced);

    const auto alpha = isLit() ? 1.0f : dimmedKnobAlpha;
    for (auto& knob : knobs)
        knob->setAlpha (alpha);

    resized();
    repaint();
}

void FxCard::resized()
{
    const auto iw = juce::jmax (getWidth() - 16, 0);
    const auto ih = juce::jmax (getHeight() - 16, 0);
    const auto hh = juce::jmin (ih, 24);
    constexpr int left = 8;
    constexpr int top = 8;

    auto x0 = left;
    auto rw = iw;
    if (titleToggle != nullptr)
    {
        const auto tw = juce::jmin (iw, 100);
        titleToggle->setBounds (left, top, tw, hh);
        rw -= tw;
        x0 += tw;
    }

    if (presetsButton != nullptr)
    {
        const auto pw = juce::jmin (rw, 72);
        presetsButton->setBounds (x0 + rw - pw, top, pw, hh);
        rw -= pw;
    }

    if (syncToggle != nullptr)
    {
        const auto gap = juce::jmin (rw, 6);
        syncToggle->setBounds (x0 + gap, top, juce::jmin (rw - gap, 50), hh);
    }

    const auto rest = ih - hh;
    const auto areaGap = juce::jmin (rest, 8);
    const auto areaHeight = juce::jmin (rest - areaGap, 46);
    animatedArea = { left, top + hh + areaGap, iw, areaHeight };

    const auto below = rest - areaGap - areaHeight;
    const auto rowGap = juce::jmin (below, 6);
    const auto rowY = animatedArea.getBottom() + rowGap;
    const auto rowHeight = top + ih - rowY;

    int visibleCount = 0;
    for (auto& knob : knobs)
        if (knob->isVisible())
            ++visibleCount;

    if (visibleCount == 0)
        return;

    const auto share = iw / visibleCount;
    auto x = left;
    auto remaining = iw;
    for (auto& knob : knobs)
    {
        if (! knob->isVisible())
            continue;
        const auto kw = juce::jmin (remaining, share);
        knob->setBounds (x, rowY, kw, rowHeight);
        x += kw;
        remaining -= kw;
    }
}

float FxCard::plainValue (const juce::String& parameterId, float fallback) const
{
    if (auto* parameter = state.getParameter (parameterId))
        return parameter->convertFrom0to1 (parameter->getValue());
    return fallback;
}

float FxCard::knobValue (size_t knobIndex, float fallback) const
{
    if (knobIndex >= spec.knobs.size())
        return fallback;
    return plainValue (spec.knobs[knobIndex].parameterId, fallback);
}

void FxCard::setPlainValueAsGesture (const juce::String& parameterId, float value)
{
    auto* parameter = state.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    const auto snapped = parameter->getNormalisableRange().snapToLegalValue (value);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (snapped));
    parameter->endChangeGesture();
}

void FxCard::applyQuickPreset (const FxCardSpec::QuickPreset& preset)
{
    if (spec.onParameter.isNotEmpty())
        setPlainValueAsGesture (spec.onParameter, 1.0f);
    // Presets that want sync list the sync parameter themselves, after this.
    if (spec.syncParameter.isNotEmpty())
        setPlainValueAsGesture (spec.syncParameter, 0.0f);

    for (const auto& [parameterId, value] : preset.values)
        setPlainValueAsGesture (parameterId, value);
}

std::function<void (int)> FxCard::makeQuickPresetMenuCallback()
{
    return [card = juce::Component::SafePointer<FxCard> (this)] (int result) {
        if (card == nullptr || result < 1)
            return;
        const auto index = (size_t) (result - 1);
        if (index < card->spec.quickPresets.size())
            card->applyQuickPreset (card->spec.quickPresets[index]);
    };
}

void FxCard::showQuickPresetMenu()
{
    if (presetsButton == nullptr)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    for (size_t i = 0; i < spec.quickPresets.size(); ++i)
        menu.addItem ((int) i + 1, spec.quickPresets[i].name, true, false);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (presetsButton.get()),
        makeQuickPresetMenuCallback());
}

void FxCard::paint (juce::Graphics& g)
{
    const auto body = juce::Rectangle<float> (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f);

    g.setColour (juce::Colour (palette::darkest).withAlpha ((juce::uint8) 191));
    g.fillRoundedRectangle (body, 12.0f);

    g.setColour (isLit() ? spec.accent.withAlpha ((juce::uint8) 140) : juce::Colour (palette::cardBorder));
    g.drawRoundedRectangle (body, 12.0f, 1.0f);

    if (titleToggle == nullptr)
    {
        g.setColour (juce::Colour (palette::secondaryText));
        g.setFont (makeFont (10.5f, true, 0.06f));
        g.drawText (spec.title, juce::Rectangle<int> (10, 8, 120, 24), juce::Justification::centredLeft, true);
    }

    paintPicture (g);
}

void FxCard::paintPicture (juce::Graphics& g) const
{
    const auto area = animatedArea;
    g.setColour (juce::Colour (palette::darkest));
    g.fillRoundedRectangle (area.toFloat(), 8.0f);
    g.setColour (juce::Colour (palette::cardBorder));
    g.drawRoundedRectangle (area.toFloat().reduced (0.5f), 8.0f, 1.0f);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area.getX() + 1, area.getY() + 1, juce::jmax (area.getWidth() - 2, 0),
        juce::jmax (area.getHeight() - 2, 0));

    const auto e = isLit() ? 1.0f : dimmedPictureAlpha;
    const auto colour = spec.accent.withMultipliedAlpha (e);

    const auto L = (float) area.getX() + 6.0f;
    const auto iw = juce::jmax (area.getWidth() - 12, 0);
    const auto IW = (float) iw;
    const auto T = (float) area.getY() + 5.0f;
    const auto IH = (float) juce::jmax (area.getHeight() - 10, 0);
    const auto cy = T + IH / 2.0f;

    if (iw > 0)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
        g.fillRect (L, (float) juce::roundToInt (cy), IW, 1.0f);
    }

    const auto phase = (float) ratePhase;
    const auto slow = (float) slowPhase;

    // Samples every 2 px across the content box, scrolled by the rate phase; drawn as a soft
    // wide glow under the line itself.
    const auto wave = [&] (juce::Colour c, float amplitude, float cycles, float offset,
                          const std::function<float (float)>& shape, float width) {
        if (iw <= 0)
            return;
        juce::Path path;
        for (int x = 0; x <= iw; x += 2)
        {
            const auto s = std::sin (((float) x / IW * cycles - phase + offset) * twoPi);
            const juce::Point<float> p (L + (float) x, cy - (shape ? shape (s) : s) * amplitude);
            if (x == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        g.setColour (c.withMultipliedAlpha (0.3f));
        g.strokePath (path, roundStroke (3.0f * width));
        g.setColour (c);
        g.strokePath (path, roundStroke (width));
    };

    switch (spec.kind)
    {
        case 0:
        case 1:
        case 2:
        {
            const auto depth = spec.knobs.size() >= 3 ? knobValue (2, 50.0f) / 100.0f : 0.5f;
            const auto amplitude = juce::jmax (depth, 0.12f) * IH / 2.0f;
            const auto cycles = spec.kind == 2 ? 1.5f : 2.0f;
            wave (colour, amplitude, cycles, 0.0f, nullptr, 2.0f);
            if (spec.knobs.size() >= 4)
            {
                const auto f = knobValue (3, 0.0f) / 100.0f;
                wave (colour.withMultipliedAlpha (0.25f + 0.4f * f), (0.4f + 0.5f * f) * amplitude, cycles, 0.25f,
                    nullptr, 1.2f);
            }
            break;
        }

        case 3:
        {
            const auto depth = plainValue ("fxTremDepth") / 100.0f;
            const auto v = plainValue ("fxTremShape") / 100.0f * 11.0f + 1.0f;
            const auto norm = std::tanh (v);
            const std::function<float (float)> shape = [v, norm] (float s) { return std::tanh (v * s) / norm; };
            const auto amplitude = juce::jmax (depth, 0.12f) * IH / 2.0f;
            const auto stereo = plainValue ("fxTremStereo") / 100.0f;
            if (stereo > 0.01f)
                wave (juce::Colour (palette::accentPink).withMultipliedAlpha (0.7f * e), amplitude, 2.0f,
                    stereo * 0.5f, shape, 1.4f);
            wave (colour, amplitude, 2.0f, 0.0f, shape, 2.0f);
            break;
        }

        case 4:
        {
            const auto width = plainValue ("fxWidenWidth");
            const auto cx = L + IW / 2.0f;
            const auto spread = width / 200.0f * IW / 2.0f;
            juce::Path triangle;
            triangle.addTriangle (cx, T + IH + 2.0f, cx - spread, T, cx + spread, T);
            g.setColour (colour.withMultipliedAlpha (0.25f));
            g.fillPath (triangle);
            g.setColour (colour);
            g.strokePath (triangle, juce::PathStrokeType (1.5f));

            g.setColour (juce::Colour (palette::secondaryText).withMultipliedAlpha (e));
            g.setFont (makeFont (9.0f, true, 0.0f));
            g.drawText ("L", juce::Rectangle<float> (L, T, 14.0f, IH), juce::Justification::centred, false);
            g.drawText ("R", juce::Rectangle<float> (L + IW - 14.0f, T, 14.0f, IH), juce::Justification::centred,
                false);
            break;
        }

        case 5:
        {
            const auto mix = plainValue ("fxDoublerMix") / 100.0f;
            const auto spread = plainValue ("fxDoublerSpread") / 100.0f;
            const auto detune = plainValue ("fxDoublerDetune");
            const auto wobble = std::sin (slow * twoPi) * detune / 100.0f * 4.0f;
            const auto offset = spread * IW * 0.35f + 10.0f;
            const auto doubleHeight = (0.65f * mix + 0.25f) * IH;
            const auto cx = L + IW / 2.0f;
            const auto bar = [&] (float x, float height) {
                g.fillRoundedRectangle (x - 4.0f, cy - height / 2.0f, 8.0f, height, 3.0f);
            };
            g.setColour (colour);
            bar (cx - offset + wobble, doubleHeight);
            bar (cx + offset - wobble, doubleHeight);
            g.setColour (juce::Colours::white.withAlpha (0.85f * e));
            bar (cx, 0.95f * IH);
            break;
        }

        case 6:
        {
            if (iw <= 0)
                break;
            const auto bits = plainValue ("fxCrushBits", 10.0f);
            const auto reduction = juce::jmax (1, juce::roundToInt (plainValue ("fxCrushDownsample", 1.0f)));
            const auto step = juce::jmax (2 * reduction, 2);
            const auto halfRange = juce::jmin (24.0f, std::pow (2.0f, bits - 1.0f)) * 0.5f;
            juce::Path path;
            float previousY = 0.0f;
            for (int x = 0; x <= iw; x += step)
            {
                const auto s = std::sin ((float) x / IW * twoPi * 2.0f - slow * twoPi);
                const auto level = (float) juce::roundToInt (s * halfRange);
                const auto y = cy - level / halfRange * IH * 0.45f;
                if (x == 0)
                {
                    path.startNewSubPath (L, y);
                }
                else
                {
                    path.lineTo (L + (float) x, previousY);
                    path.lineTo (L + (float) x, y);
                }
                previousY = y;
            }
            g.setColour (colour);
            g.strokePath (path, juce::PathStrokeType (1.8f));
            break;
        }

        case 7:
        {
            const auto lowCut = plainValue ("lowCut", 20.0f);
            const auto highCut = plainValue ("highCut", 20000.0f);
            const auto top = T + 6.0f;
            const auto bottom = T + IH;
            const auto right = L + IW;
            const auto toX = [&] (float hz) { return L + std::log10 (hz / 20.0f) * IW / 3.0f; };

            juce::Path path;
            if (lowCut > 21.0f)
            {
                const auto gx = toX (lowCut);
                path.startNewSubPath (L, bottom);
                path.lineTo (juce::jmax (gx - 14.0f, L), bottom);
                path.lineTo (gx + 6.0f, top);
            }
            else
            {
                path.startNewSubPath (L, top);
            }

            if (highCut < 19900.0f)
            {
                const auto gx = toX (highCut);
                path.lineTo (gx - 6.0f, top);
                path.lineTo (juce::jmin (gx + 14.0f, right), bottom);
                path.lineTo (right, bottom);
            }
            else
            {
                path.lineTo (right, top);
            }
            g.setColour (colour);
            g.strokePath (path, roundStroke (2.0f));
            break;
        }

        default:
            break;
    }
}
} // namespace corvane
