#include "engine/dsp/TailGate.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace corvane
{
namespace
{
// Below it an effect's input counts as silence: -160 dBFS, where only the last of other
// stages' decays and filter states stuck at the bottom of the float range live. Even through
// the delay's strongest feedback, what such an input would add stays below -120 dBFS.
constexpr float silenceLevel = 1.0e-8f;
constexpr float stalledBelow = 1.585e-5f; // -96 dBFS
constexpr float stalledRatio = 0.891f;   // less than 1 dB lower than half a second before
} // namespace

void TailGate::prepare (double sampleRate) noexcept
{
    windowLength = std::max (1, (int) (0.1 * sampleRate));
    reset();
}

void TailGate::reset() noexcept
{
    silentFor = windowFill = windows = 0;
    windowPeak = 0.0f;
    asleep = false;
}

bool TailGate::isSilent (const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float peak = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (channels[ch][i]));
        if (! (peak < silenceLevel))
            return false;
    }
    return true;
}

bool TailGate::update (bool inputSilent, float addedPeak, int numSamples, int settlingSamples) noexcept
{
    if (! inputSilent)
    {
        silentFor = windowFill = windows = 0;
        windowPeak = 0.0f;
        return false;
    }

    silentFor = silentFor > INT_MAX - numSamples ? INT_MAX : silentFor + numSamples;
    if (silentFor <= settlingSamples)
        return false;

    windowPeak = std::max (windowPeak, addedPeak);
    windowFill += numSamples;
    if (windowFill < windowLength)
        return false;

    const float peak = windowPeak;
    const float halfSecondAgo = history[(size_t) (windows % historyWindows)];
    const bool stalled = windows >= historyWindows && peak < stalledBelow && peak > stalledRatio * halfSecondAgo;
    history[(size_t) (windows % historyWindows)] = peak;
    ++windows;
    windowFill = 0;
    windowPeak = 0.0f;

    if (peak < floorLevel || stalled)
    {
        asleep = true;
        silentFor = windows = 0;
        return true;
    }
    return false;
}
} // namespace corvane
