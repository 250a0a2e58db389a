#include "tools/render/TruePeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
constexpr double lookAheadSeconds = 0.005;
constexpr double holdSeconds = 0.020;    // longer than the pitch period of a low voice (50 Hz)
constexpr double releaseSeconds = 0.050; // time constant of the return to unity
} // namespace

void TruePeakLimiter::prepare (int channels, double sampleRate, float ceilingGain)
{
    numChannels = std::min (channels, 2);
    ceiling = ceilingGain;
    lookAhead = std::max (8, (int) std::lround (lookAheadSeconds * sampleRate));
    box1 = (lookAhead + 1) / 2;
    box2 = lookAhead + 1 - box1; // box1 + box2 - 1 == lookAhead: the ramp ends on the peak
    holdLength = lookAhead + (int) std::lround (holdSeconds * sampleRate);
    release = 1.0 - std::exp (-1.0 / (releaseSeconds * sampleRate));
    // The detector reads sample n - 8 when n arrives; the ramp needs lookAhead - 1 more.
    latency = TruePeakChannel::latency + lookAhead - 1;

    const auto phases = std::make_shared<const TruePeakPhases> (sampleRate);
    for (auto& d : detectors)
        d.prepare (phases);
    minValue.assign ((size_t) holdLength + 1, 1.0f);
    minIndex.assign ((size_t) holdLength + 1, 0);
    minHead = minSize = 0;
    count = 0;
    previousRequired = 1.0f;
    envelope = 1.0;
    ring1.assign ((size_t) box1, 1.0);
    ring2.assign ((size_t) box2, 1.0);
    sum1 = box1;
    sum2 = box2;
    pos1 = pos2 = 0;
    for (auto& d : delay)
        d.assign ((size_t) latency, 0.0f);
    delayPos = 0;
    smallestGain = 1.0f;
}

float TruePeakLimiter::requiredGain (float truePeak) const noexcept
{
    return truePeak > ceiling ? ceiling / truePeak : 1.0f;
}

void TruePeakLimiter::process (float* const* channels, int numSamples)
{
    const int capacity = (int) minValue.size();
    peaks.assign ((size_t) std::max (0, numSamples), 0.0f);
    for (int ch = 0; ch < numChannels; ++ch)
        detectors[ch].process (channels[ch], numSamples, peaks.data());

    for (int i = 0; i < numSamples; ++i)
    {
        // The interval after a sample bounds the gain of the samples on both of its ends.
        const float required = requiredGain (peaks[(size_t) i]);
        const float both = std::min (required, previousRequired);
        previousRequired = required;

        // Sliding minimum over the hold window.
        while (minSize > 0 && minValue[(size_t) ((minHead + minSize - 1) % capacity)] >= both)
            --minSize;
        minValue[(size_t) ((minHead + minSize) % capacity)] = both;
        minIndex[(size_t) ((minHead + minSize) % capacity)] = count;
        ++minSize;
        while (minIndex[(size_t) minHead] <= count - holdLength)
        {
            minHead = (minHead + 1) % capacity;
            --minSize;
        }
        ++count;
        const double held = minValue[(size_t) minHead];

        envelope = std::min (held, envelope + (1.0 - envelope) * release);
        if (envelope > 1.0 - 1.0e-5) // -0.0001 dB: the release ends, and the signal passes untouched again
            envelope = 1.0;

        sum1 += envelope - ring1[(size_t) pos1];
        ring1[(size_t) pos1] = envelope;
        pos1 = (pos1 + 1) % box1;
        const double mean1 = sum1 / box1;
        sum2 += mean1 - ring2[(size_t) pos2];
        ring2[(size_t) pos2] = mean1;
        pos2 = (pos2 + 1) % box2;
        double gain = sum2 / box2;
        // Running sums drift by rounding; a gain this close to 1 is 1, so untouched stays untouched.
        if (gain > 1.0 - 1.0e-7)
            gain = 1.0;
        smallestGain = std::min (smallestGain, (float) gain);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& d = delay[ch];
            const float delayed = d[(size_t) delayPos];
            d[(size_t) delayPos] = channels[ch][i];
            channels[ch][i] = gain == 1.0 ? delayed : (float) (delayed * gain);
        }
        delayPos = (delayPos + 1) % latency;
    }
}
} // namespace corvane
