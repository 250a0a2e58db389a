#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "tools/render/TruePeak.h"

#include <vector>

namespace corvane
{
// Sample peak and integrated loudness (ITU-R BS.1770 / EBU R128 of the channels as they
// are, through libebur128 when the build has it), and on request the loudness range
// (EBU Tech 3342) and the true peak. Loudness costs far more than the peak, so it is
// measured only when asked for.
class LoudnessMeter
{
public:
    LoudnessMeter() = default;
    ~LoudnessMeter();

    void prepare (int numChannels, double sampleRate, int maxBlockSize, bool measureLoudness, bool measureRangeAndTruePeak = false);
    void add (const juce::AudioBuffer<float>& block, int numSamples);
    void add (const float* const* channels, int numSamples);
    void finish(); // after the last block: reads the true peak of the last samples

    float getPeak() const noexcept { return peak; } // linear
    float getPeakDb() const noexcept;               // -inf for silence
    double getIntegratedLufs() const;               // -inf for silence, NaN when not measured
    double getLoudnessRange() const;                // LU; NaN when not measured
    double getTruePeakDb() const;                   // dBTP; NaN when not measured
    float getTruePeak() const noexcept { return truePeak.getPeak(); } // linear; 0 when not measured
    static bool isAvailable() noexcept;

private:
    void release();

    void* state = nullptr;
    std::vector<float> interleaved;
    int channels = 0;
    float peak = 0.0f;
    bool range = false;
    TruePeakMeter truePeak;

    JUCE_DECLARE_NON_COPYABLE (LoudnessMeter)
};
} // namespace corvane
