#include "standalone/WindowFit.h"

#include <gtest/gtest.h>

namespace
{
struct FitCase
{
    const char* what;
    juce::Rectangle<int> area, window;
    juce::Point<int> frame;
    juce::Rectangle<int> expected;
};
} // namespace

TEST (WindowFit, OpensWithinTheUsableArea)
{
    const FitCase cases[] = {
        { "fits: unchanged", { 0, 0, 1920, 1040 }, { 356, 166, 1208, 708 }, { 8, 68 }, { 356, 166, 1208, 708 } },
        // 1600 x 1000 at 150 %: 1066 x 666 logical pixels less a 40-pixel task bar; the framework
        // centred the editor's 1200 x 640 above and left of the screen.
        { "too large at 150 %", { 0, 0, 1066, 626 }, { -71, -41, 1208, 708 }, { 8, 68 }, { 0, 0, 1054, 626 } },
        { "too wide", { 0, 0, 1000, 2000 }, { 10, 10, 1208, 708 }, { 8, 68 }, { 0, 10, 1000, 597 } },
        { "fits but hangs off the right and bottom", { 0, 0, 1920, 1040 }, { 1000, 800, 1208, 708 }, { 8, 68 },
          { 712, 332, 1208, 708 } },
        { "a second screen's area", { 1920, 0, 1066, 626 }, { 1849, -41, 1208, 708 }, { 8, 68 }, { 1920, 0, 1054, 626 } },
    };
    for (const auto& c : cases)
    {
        const auto got = corvane::fitWindow (c.area, c.window, c.frame);
        EXPECT_EQ (got, c.expected) << c.what << ": got " << got.toString();
        EXPECT_TRUE (c.area.contains (got)) << c.what;
        // The content keeps its proportions to the pixel.
        const auto ratio = (double) (c.window.getWidth() - c.frame.x) / (c.window.getHeight() - c.frame.y);
        EXPECT_NEAR ((double) (got.getWidth() - c.frame.x) / (got.getHeight() - c.frame.y), ratio, 0.01) << c.what;
    }
}
