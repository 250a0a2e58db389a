#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
// Where a window of `window`'s bounds opens within a screen's usable `area`: as it is when it fits;
// otherwise its content (the window less `frame`, the title bar and borders) scaled down, keeping
// its proportions, until the whole window fits, and moved into the area. Never larger than before.
inline juce::Rectangle<int> fitWindow (juce::Rectangle<int> area, juce::Rectangle<int> window, juce::Point<int> frame)
{
    const auto contentWidth = window.getWidth() - frame.x, contentHeight = window.getHeight() - frame.y;
    if (contentWidth <= 0 || contentHeight <= 0 || area.isEmpty())
        return window;
    const auto scale = juce::jmin (1.0, (double) (area.getWidth() - frame.x) / contentWidth,
                                   (double) (area.getHeight() - frame.y) / contentHeight);
    auto fitted = window;
    if (scale < 1.0)
        fitted.setSize ((int) (contentWidth * scale) + frame.x, (int) (contentHeight * scale) + frame.y);
    // Inside the area, and never above or left of it, where the title bar would be out of reach.
    const auto x = juce::jmax (area.getX(), juce::jmin (fitted.getX(), area.getRight() - fitted.getWidth()));
    const auto y = juce::jmax (area.getY(), juce::jmin (fitted.getY(), area.getBottom() - fitted.getHeight()));
    return fitted.withPosition (x, y);
}
} // namespace corvane
