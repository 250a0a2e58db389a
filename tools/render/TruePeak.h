#pragma once

#include <array>
#include <memory>
#include <vector>

namespace corvane
{
// The interpolator of a true-peak reading: oversampling by 4 (ITU-R BS.1770-4 Annex 2), and
// further below 44.1 kHz so that the points read stay at least 176.4 kHz apart, where 4x
// of 22.05 kHz would miss up to 0.7 dB of speech's sibilants. Each phase is a Kaiser-windowed
// sinc of 16 taps: up to 20 kHz at 48 kHz it reads a sine's peak within 0.01 dB of where the
// grid puts it (the standard's 12-tap example overshoots by up to 0.04 dB).
struct TruePeakPhases
{
    static constexpr int taps = 16;
    explicit TruePeakPhases (double sampleRate);
    int factor = 4;
    std::vector<float> h; // (factor - 1) rows of taps: the points between two samples
};

// True peak of one channel.
class TruePeakChannel
{
public:
    static constexpr int taps = TruePeakPhases::taps;
    // After push(x[n]) the peak read covers x[n - latency] and the interval after it.
    static constexpr int latency = taps / 2;

    void prepare (std::shared_ptr<const TruePeakPhases> phases) noexcept;

    // Pushes one sample; returns the largest magnitude from x[n - latency] up to (not
    // including) x[n - latency + 1].
    float push (float x) noexcept;

private:
    std::shared_ptr<const TruePeakPhases> phases;
    std::array<float, 2 * taps> history {}; // each sample twice, so a window is contiguous
    int pos = 0;
};

// Largest true peak of a whole signal, fed in blocks; flush() reads the last samples' tail.
class TruePeakMeter
{
public:
    void prepare (int numChannels, double sampleRate);
    void add (const float* const* channels, int numSamples) noexcept;
    void flush() noexcept;
    float getPeak() const noexcept { return peak; } // linear

private:
    std::array<TruePeakChannel, 2> channels;
    int numChannels = 0;
    float peak = 0.0f;
};
} // namespace corvane
