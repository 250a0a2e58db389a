/*
 * A toggle button that paints itself as a power symbol, in the accent colour when on and in muted
 * colours when off. Hovering brightens only the off state.
 */
#include "ui/widgets/PowerButton.h"

#include "ui/widgets/Palette.h"

namespace corvane
{
PowerButton::PowerButton (const juce::String& name, juce::Colour accentColour)
    : juce::Button (name), accent (accentColour)
{
    // A plain juce::Button doesn't change its toggle state on a click unless told to.
    setClickingTogglesState (true);
    setTooltip ("Turn " + name + " on/off");
}

PowerButton::~PowerButton() = default;

void PowerButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    // Leaves 1.5 pixels on each side for the ring and the halo: a 24-pixel button has d 21, r 10.5
    // and its centre at 12.
    const auto d = (float) juce::jmax (getWidth() - 3, 0);
    const auto e = (float) juce::jmax (getHeight() - 3, 0);
    const auto r = d * 0.5f;
    const auto cx = r + 1.5f;
    const auto cy = e * 0.5f + 1.5f;
    const bool on = getToggleState();

    if (on)
    {
        g.setColour (accent.withAlpha (0.22f));
        g.fillEllipse (0.0f, 0.0f, d + 3.0f, e + 3.0f);
    }

    g.setColour (juce::Colour (palette::darkest));
    g.fillEllipse (1.5f, 1.5f, d, e);

    const auto ringOff = juce::Colour (palette::outline);
    g.setColour (on ? accent : (shouldDrawButtonAsHighlighted ? ringOff.brighter (0.4f) : ringOff));
    g.drawEllipse (1.5f, 1.5f, d, e, 1.2f);

    const auto symbolOff = juce::Colour (palette::dimText);
    g.setColour (on ? accent : (shouldDrawButtonAsHighlighted ? symbolOff.brighter (0.3f) : symbolOff));
    const juce::PathStrokeType stroke (0.16f * r, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path arc;
    // The arc runs clockwise from 0.75 radians to the same distance short of a full turn, which
    // leaves a gap of about 86 degrees at the top for the stem.
    arc.addCentredArc (cx, cy + 0.04f * r, 0.48f * r, 0.48f * r, 0.0f, 0.75f,
                       juce::MathConstants<float>::twoPi - 0.75f, true);
    g.strokePath (arc, stroke);
    juce::Path stem;
    stem.startNewSubPath (cx, cy - 0.58f * r);
    stem.lineTo (cx, cy - 0.05f * r);
    g.strokePath (stem, stroke);
}
} // namespace corvane
