#include "engine/dsp/TailGate.h"

#include <algorithm>
#include <climits>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define CORVANE_TAILGATE_SSE2 1
#endif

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
        const float* x = channels[ch];
        float peak = 0.0f;
        int i = 0;
#if CORVANE_TAILGATE_SSE2
        // Four magnitudes a register; a NaN sample is passed over, as std::max passes it over.
        __m128 peaks = _mm_setzero_ps();
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        for (; i + 4 <= numSamples; i += 4)
            peaks = _mm_max_ps (_mm_and_ps (magnitude, _mm_loadu_ps (x + i)), peaks);
        peaks = _mm_max_ps (peaks, _mm_movehl_ps (peaks, peaks));
        peaks = _mm_max_ss (peaks, _mm_shuffle_ps (peaks, peaks, 1));
        peak = _mm_cvtss_f32 (peaks);
#endif
        for (; i < numSamples; ++i)
            peak = std::max (peak, std::abs (x[i]));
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
