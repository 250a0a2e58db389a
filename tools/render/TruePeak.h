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

// True peak of one channel, a block at a time.
class TruePeakChannel
{
public:
    static constexpr int taps = TruePeakPhases::taps;
    // The reading for sample n covers x[n - latency] and the interval after it.
    static constexpr int latency = taps / 2;

    void prepare (std::shared_ptr<const TruePeakPhases> phases);

    // Raises peaks[i] to the reading for x[i] wherever that is higher.
    void process (const float* x, int numSamples, float* peaks);

private:
    std::shared_ptr<const TruePeakPhases> phases;
    std::vector<float> work; // the last taps - 1 samples, then the block
    std::vector<float> sum;
};

// Largest true peak of a whole signal, fed in blocks; flush() reads the last samples' tail.
class TruePeakMeter
{
public:
    void prepare (int numChannels, double sampleRate);
    void add (const float* const* channels, int numSamples);
    void flush();
    float getPeak() const noexcept { return peak; } // linear

private:
    std::array<TruePeakChannel, 2> channels;
    std::vector<float> peaks;
    int numChannels = 0;
    float peak = 0.0f;
};
} // namespace corvane
