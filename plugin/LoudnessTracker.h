#pragma once

#include <array>
#include <cmath>

namespace corvane
{
// Loudness of a stream as the broadcast loudness measure defines it: each channel K-weighted
// (a high shelf and a high pass), mean square over 100 ms blocks, summed over the channels.
// The last 30 blocks give the short-term loudness (3 s). Audio thread; no allocation.
class LoudnessTracker
{
public:
    static constexpr int blocksPerShortTerm = 30;
    static constexpr double blockSeconds = 0.1;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // Feeds samples of up to two channels. Returns the number of 100 ms blocks completed.
    int process (const float* const* channels, int numChannels, int numSamples) noexcept;

    // Mean power of a completed block (0 the last, 1 the one before, up to 29), and of the
    // last three seconds (0 before any).
    double blockPower (int ago = 0) const noexcept
    {
        return blocks[(size_t) ((next + 2 * blocksPerShortTerm - 1 - ago % blocksPerShortTerm) % blocksPerShortTerm)];
    }
    double shortTermPower() const noexcept;

    static double toLufs (double power) noexcept { return power > 0.0 ? -0.691 + 10.0 * std::log10 (power) : -200.0; }

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
        double run (double x) noexcept
        {
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    std::array<Biquad, 2> shelf, highPass;
    std::array<double, blocksPerShortTerm> blocks {};
    int next = 0, filled = 0;
    int blockLength = 4410, inBlock = 0;
    double sum = 0.0;
};
} // namespace corvane
