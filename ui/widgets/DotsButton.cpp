/*
 * Paints a filled, outlined ellipse that follows the component's bounds, with three dots of fixed
 * size at its centre.
 */
#include "ui/widgets/DotsButton.h"

#include "ui/widgets/Palette.h"

namespace corvane
{
DotsButton::DotsButton (const juce::String& name)
    : juce::Button (name)
{
}

DotsButton::~DotsButton() = default;

void DotsButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    // The half-pixel inset keeps the 1-pixel outline inside the bounds, and the limit at 0
    // prevents a negative size.
    const juce::Rectangle<float> circle (0.5f, 0.5f, (float) juce::jmax (getWidth() - 1, 0),
                                         (float) juce::jmax (getHeight() - 1, 0));
    const auto fill = juce::Colour (palette::buttonFill);
    g.setColour (shouldDrawButtonAsHighlighted ? fill.brighter (0.15f) : fill);
    g.fillEllipse (circle);
    g.setColour (juce::Colour (palette::outline));
    g.drawEllipse (circle, 1.0f);

    const auto centre = circle.getCentre();
    g.setColour (juce::Colour (palette::mainText));
    // Dot centres lie 6 pixels apart; 1.8 is half the 3.6 diameter.
    for (int i = -1; i <= 1; ++i)
        g.fillEllipse (centre.x + 6.0f * (float) i - 1.8f, centre.y - 1.8f, 3.6f, 3.6f);
}
} // namespace corvane
