/*
 * Draws an arrow button as a stroked three-point path over a pill-shaped highlight.
 */
#include "ui/widgets/ChevronButton.h"

#include "ui/widgets/Palette.h"

namespace corvane
{
ChevronButton::ChevronButton (const juce::String& name, bool shouldPointRight)
    : juce::Button (name), pointsRight (shouldPointRight)
{
}

ChevronButton::~ChevronButton() = default;

void ChevronButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Pressed wins over hovered: 0.1 opacity against 0.06.
    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colour (palette::white).withAlpha (shouldDrawButtonAsDown ? 0.1f : 0.06f));
        // The clamp keeps the size from going negative when the button is under 2 pixels wide or
        // high.
        g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), h * 0.5f);
    }

    const auto cx = w * 0.5f;
    const auto cy = h * 0.5f;
    // The sign alone turns the arrow. At width 20, pointing right, the ends lie at x 7.5 and the
    // tip at 12.5.
    const auto dx = pointsRight ? 2.5f : -2.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - dx, cy - 5.0f);
    chevron.lineTo (cx + dx, cy);
    chevron.lineTo (cx - dx, cy + 5.0f);
    g.setColour (juce::Colour (palette::mainText));
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace corvane
