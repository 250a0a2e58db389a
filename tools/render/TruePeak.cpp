/*
 * Reads peaks between samples by running each channel through one shared set of windowed-sinc
 * filters built in prepare. Each channel carries its last 15 samples from block to block, so
 * readings don't depend on how the signal is split. Channels raise a common per-sample array,
 * which the meter folds into a running maximum. Call prepare first, then add for each block, then
 * flush once at the end.
 */
#include "tools/render/TruePeak.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
// Sums the power series, each term being the last times (x / 2k) squared. For x = 6 the terms are
// 1, 9, 20.25, 20.25 and then shrink, so 40 are ample.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}
} // namespace

// Phase p (1 .. factor - 1) interpolates p / factor of the way from x[n - latency] to the next
// sample; each phase sums to 1 so that DC passes unchanged.
TruePeakPhases::TruePeakPhases (double sampleRate)
    : factor (std::max (4, (int) std::ceil (176400.0 / sampleRate - 1.0e-9)))
{
    constexpr double beta = 6.0, pi = 3.14159265358979323846;
    // There is no row for phase 0, the sample itself, which process reads directly. At 22.05 kHz
    // factor is 8, giving 7 rows.
    h.resize ((size_t) ((factor - 1) * taps));
    for (int p = 1; p < factor; ++p)
    {
        double row[taps], sum = 0.0;
        for (int j = 0; j < taps; ++j)
        {
            // With factor 4 and p = 1, taps 7 and 8 lie at -0.25 and 0.75, either side of the
            // point.
            const double t = (double) (j - (taps / 2 - 1)) - (double) p / factor; // in samples, from the point read
            const double sinc = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
            const double r = t / (taps / 2.0);
            const double window = std::abs (r) <= 1.0 ? besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta) : 0.0;
            row[j] = sinc * window;
            sum += row[j];
        }
        for (int j = 0; j < taps; ++j)
            h[(size_t) ((p - 1) * taps + j)] = (float) (row[j] / sum);
    }
}

void TruePeakChannel::prepare (std::shared_ptr<const TruePeakPhases> p)
{
    phases = std::move (p);
    work.assign ((size_t) taps - 1, 0.0f);
}

void TruePeakChannel::process (const float* x, int n, float* peaks)
{
    if (n <= 0)
        return;
    work.resize ((size_t) (taps - 1 + n));
    std::copy (x, x + n, work.begin() + (taps - 1));
    const float* w = work.data(); // the window of sample i starts at w + i

    for (int i = 0; i < n; ++i)
        peaks[i] = std::max (peaks[i], std::abs (w[i + taps / 2 - 1]));

    // One phase at a time, tap by tap across the block: loops the compiler vectorises.
    sum.resize ((size_t) n);
    float* y = sum.data();
    const float* h = phases->h.data();
    for (int p = 1; p < phases->factor; ++p, h += taps)
    {
        std::fill (y, y + n, 0.0f);
        for (int j = 0; j < taps; ++j)
        {
            const float c = h[j];
            const float* src = w + j;
            for (int i = 0; i < n; ++i)
                y[i] += c * src[i];
        }
        for (int i = 0; i < n; ++i)
            peaks[i] = std::max (peaks[i], std::abs (y[i]));
    }

    // Keeps the newest 15 samples as the next block's history. A block shorter than that overlaps,
    // which a forward copy to a lower address allows.
    std::copy (work.end() - (taps - 1), work.end(), work.begin());
    work.resize ((size_t) taps - 1);
}

void TruePeakMeter::prepare (int n, double sampleRate)
{
    numChannels = std::min (n, (int) channels.size());
    const auto phases = std::make_shared<const TruePeakPhases> (sampleRate);
    for (auto& c : channels)
        c.prepare (phases);
    peak = 0.0f;
}

void TruePeakMeter::add (const float* const* data, int numSamples)
{
    if (numChannels == 0 || numSamples <= 0)
        return;
    peaks.assign ((size_t) numSamples, 0.0f);
    for (int ch = 0; ch < numChannels; ++ch)
        channels[(size_t) ch].process (data[ch], numSamples, peaks.data());
    peak = std::max (peak, *std::max_element (peaks.begin(), peaks.end()));
}

void TruePeakMeter::flush()
{
    // Eight zeros bring the last real sample to the reading position.
    const float silence[TruePeakChannel::latency] = {};
    const float* rows[2] = { silence, silence };
    add (rows, TruePeakChannel::latency);
}
} // namespace corvane
