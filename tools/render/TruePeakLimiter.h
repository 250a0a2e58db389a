#pragma once

#include "tools/render/TruePeak.h"

#include <vector>

namespace corvane
{
// A look-ahead limiter that keeps the true peak at or below a ceiling and leaves the signal
// untouched wherever it stays below: the gain is exactly 1 there. Both channels share one gain
// so that the stereo image holds. The gain falls in an S-shaped ramp over the look-ahead
// before a peak, stays down for a hold time that outlasts a voice's pitch period (so it does
// not follow the waveform), then returns slowly: no clipping, no pumping, no distortion.
class TruePeakLimiter
{
public:
    void prepare (int numChannels, double sampleRate, float ceiling /* linear */);

    // Samples the output lags the input by; process those many zeros after the end.
    int getLatency() const noexcept { return latency; }

    // In place, with a delay of getLatency() samples.
    void process (float* const* channels, int numSamples);

    float getSmallestGain() const noexcept { return smallestGain; }

private:
    float requiredGain (float truePeak) const noexcept;

    int numChannels = 0, lookAhead = 0, holdLength = 0, box1 = 0, box2 = 0, latency = 0;
    float ceiling = 1.0f;
    double release = 0.0;
    TruePeakChannel detectors[2];

    // Sliding minimum of the required gain over holdLength samples (a monotonic queue).
    std::vector<float> minValue;
    std::vector<long long> minIndex;
    int minHead = 0, minSize = 0;
    long long count = 0;
    float previousRequired = 1.0f;
    double envelope = 1.0;

    // Two running means in series turn the held gain into an S-shaped ramp.
    std::vector<double> ring1, ring2;
    double sum1 = 0.0, sum2 = 0.0;
    int pos1 = 0, pos2 = 0;

    std::vector<float> peaks;
    std::vector<float> delay[2];
    int delayPos = 0;
    float smallestGain = 1.0f;
};
} // namespace corvane
