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
    // Read-out text, the reduction shown as a negative gain ("-3.2 dB", "0.0 dB").
    static juce::String readoutText (float reductionDb);

    float value = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrMeter)
};
} // namespace corvane
