#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// Horizontal bar of 22 segments over -48 to 0 dBFS; the top three light in pink.
class LevelMeter : public juce::Component
{
public:
    static constexpr int numSegments = 22;

    explicit LevelMeter (juce::Colour colour);
    ~LevelMeter() override;

    // Takes the peak magnitude (linear, 1 = full scale) since the previous call. The bar jumps
    // up at once and falls by at most 0.025 of the scale per call.
    void setLevel (float peak);
    float getLevel() const noexcept { return level; }

    int getNumLitSegments() const noexcept;
    juce::Colour getSegmentColour (int index) const noexcept;

    void paint (juce::Graphics&) override;

private:
    juce::Colour colour;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace corvane
