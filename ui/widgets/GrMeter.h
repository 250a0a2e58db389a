#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// Needle gauge of the compressor's gain reduction. The owner writes `value` (positive dB of
// reduction) and repaints.
class GrMeter : public juce::Component
{
public:
    GrMeter();
    ~GrMeter() override;

    void paint (juce::Graphics&) override;

    // Needle angle in radians from straight up, clockwise: +55 degrees at 0 dB, -55 at 20 dB and beyond.
    static float needleAngle (float reductionDb) noexcept;
    static constexpr float needleLength = 78.0f, needleGlowWidth = 7.0f, labelRadius = 96.0f;
    // The box a scale number is centred in, and the needle, for a meter of w by h.
    static juce::Rectangle<float> labelBounds (int tick, float w, float h);
    static juce::Line<float> needleLine (float reductionDb, float w, float h);

    // Read-out text, the reduction shown as a negative gain ("-3.2 dB", "0.0 dB").
    static juce::String readoutText (float reductionDb);

    float value = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrMeter)
};
} // namespace corvane
