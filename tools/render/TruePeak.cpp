#include "tools/render/TruePeak.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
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
    h.resize ((size_t) ((factor - 1) * taps));
    for (int p = 1; p < factor; ++p)
    {
        double row[taps], sum = 0.0;
        for (int j = 0; j < taps; ++j)
        {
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

void TruePeakChannel::prepare (std::shared_ptr<const TruePeakPhases> p) noexcept
{
    phases = std::move (p);
    history.fill (0.0f);
    pos = 0;
}

float TruePeakChannel::push (float x) noexcept
{
    history[(size_t) pos] = x;
    history[(size_t) (pos + taps)] = x;
    pos = (pos + 1) % taps;
    const float* w = history.data() + pos; // the last `taps` samples, oldest first

    float peak = std::abs (w[taps / 2 - 1]);
    const float* h = phases->h.data();
    for (int p = 1; p < phases->factor; ++p, h += taps)
    {
        float y = 0.0f;
        for (int j = 0; j < taps; ++j)
            y += h[j] * w[j];
        peak = std::max (peak, std::abs (y));
    }
    return peak;
}

void TruePeakMeter::prepare (int n, double sampleRate)
{
    numChannels = std::min (n, (int) channels.size());
    const auto phases = std::make_shared<const TruePeakPhases> (sampleRate);
    for (auto& c : channels)
        c.prepare (phases);
    peak = 0.0f;
}

void TruePeakMeter::add (const float* const* data, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& c = channels[(size_t) ch];
        const float* x = data[ch];
        float m = peak;
        for (int i = 0; i < numSamples; ++i)
            m = std::max (m, c.push (x[i]));
        peak = m;
    }
}

void TruePeakMeter::flush() noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < TruePeakChannel::latency; ++i)
            peak = std::max (peak, channels[(size_t) ch].push (0.0f));
}
} // namespace corvane
