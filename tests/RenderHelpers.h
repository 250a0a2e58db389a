#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace corvane::test
{
// Paints a component and its children into an image, with no display involved.
inline juce::Image renderComponent (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (component.getWidth(), 1), juce::jmax (component.getHeight(), 1), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

template <typename Predicate>
int countPixels (const juce::Image& image, juce::Rectangle<int> area, Predicate&& predicate)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                ++n;
    return n;
}

template <typename Predicate>
int countPixels (const juce::Image& image, Predicate&& predicate)
{
    return countPixels (image, image.getBounds(), predicate);
}

// Opaque enough to trust the colour, and within `tolerance` of the wanted one on every channel.
inline bool isNearColour (juce::Colour c, juce::uint32 argb, int tolerance)
{
    const juce::Colour want (argb);
    return c.getAlpha() > 200 && std::abs (c.getRed() - want.getRed()) <= tolerance
           && std::abs (c.getGreen() - want.getGreen()) <= tolerance
           && std::abs (c.getBlue() - want.getBlue()) <= tolerance;
}
} // namespace corvane::test
