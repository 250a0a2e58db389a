#pragma once

#include <array>

namespace corvane
{
// True peak of one channel: the sample itself and three points between it and the next one,
// by 4x oversampling (ITU-R BS.1770-4 Annex 2). The interpolator is a Kaiser-windowed sinc of
// 16 taps a phase: up to 20 kHz at 48 kHz it reads a sine's peak within 0.01 dB of where the
// 4x grid puts it, where the standard's 12-tap example overshoots by up to 0.04 dB.
class TruePeakChannel
{
public:
    static constexpr int taps = 16;
    // After push(x[n]) the peak read covers x[n - latency] and the interval after it.
    static constexpr int latency = taps / 2;

    void reset() noexcept;

    // Pushes one sample; returns the largest magnitude from x[n - latency] up to (not
    // including) x[n - latency + 1].
    float push (float x) noexcept;

private:
    std::array<float, 2 * taps> history {}; // each sample twice, so a window is contiguous
    int pos = 0;
};

// Largest true peak of a whole signal, fed in blocks; flush() reads the last samples' tail.
class TruePeakMeter
{
public:
    void prepare (int numChannels);
    void add (const float* const* channels, int numSamples) noexcept;
    void flush() noexcept;
    float getPeak() const noexcept { return peak; } // linear

private:
    std::array<TruePeakChannel, 2> channels;
    int numChannels = 0;
    float peak = 0.0f;
};
} // namespace corvane
