/*
 * Filters each channel, sums the squares and stores a mean power every 100 ms in a ring of 30
 * blocks, which shortTermPower() averages. Filter state and the partial sum last between process()
 * calls, so blocks can span host buffers. prepare() must come first, since default filters pass
 * the signal unchanged.
 */
#include "plugin/LoudnessTracker.h"

#include <algorithm>

namespace corvane
{
void LoudnessTracker::prepare (double sampleRate) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    // The filters of the standard, from their analogue prototypes, for any sample rate.
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan (pi * f0 / sampleRate);
        const double vh = std::pow (10.0, gainDb / 20.0), vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        // Both channels share coefficients but keep separate filter state.
        for (auto& f : shelf)
        {
            f.b0 = (vh + vb * k / q + k * k) / a0;
            f.b1 = 2.0 * (k * k - vh) / a0;
            f.b2 = (vh - vb * k / q + k * k) / a0;
            f.a1 = 2.0 * (k * k - 1.0) / a0;
            f.a2 = (1.0 - k / q + k * k) / a0;
        }
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (pi * f0 / sampleRate);
        const double a0 = 1.0 + k / q + k * k;
        for (auto& f : highPass)
        {
            f.b0 = 1.0;
            f.b1 = -2.0;
            f.b2 = 1.0;
            f.a1 = 2.0 * (k * k - 1.0) / a0;
            f.a2 = (1.0 - k / q + k * k) / a0;
        }
    }
    // 4800 samples at 48000 Hz; at least 1, as process() divides by it.
    blockLength = std::max (1, (int) std::lround (sampleRate * blockSeconds));
    reset();
}

void LoudnessTracker::reset() noexcept
{
    for (auto* set : { &shelf, &highPass })
        for (auto& f : *set)
            f.z1 = f.z2 = 0.0;
    blocks.fill (0.0);
    next = filled = inBlock = 0;
    sum = 0.0;
}

int LoudnessTracker::process (const float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, 2);
    int completed = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto y = highPass[(size_t) ch].run (shelf[(size_t) ch].run ((double) channels[ch][i]));
            sum += y * y;
        }
        if (++inBlock == blockLength)
        {
            // Divides by frames, not by channels, so the same signal on two channels has twice the
            // power of one, about 3 dB more.
            blocks[(size_t) next] = sum / blockLength;
            next = (next + 1) % blocksPerShortTerm;
            // Stops at 30, when the oldest block is overwritten.
            filled = std::min (filled + 1, blocksPerShortTerm);
            inBlock = 0;
            sum = 0.0;
            ++completed;
        }
    }
    // Denormals cannot build up: the chain's callers run with flush-to-zero, and silence
    // decays the filter state to exact zeros there.
    return completed;
}

double LoudnessTracker::shortTermPower() const noexcept
{
    if (filled == 0)
        return 0.0;
    double total = 0.0;
    for (int i = 0; i < filled; ++i)
        total += blocks[(size_t) i];
    // Averages only the blocks completed so far, so after a reset five blocks are divided by 5 and
    // the empty slots do not pull the result down.
    return total / filled;
}
} // namespace corvane
