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

// Phase p (1..3) interpolates at a quarter, a half and three quarters of the way from
// x[n - latency] to the next sample; each phase sums to 1 so that DC passes unchanged.
struct Phases
{
    float h[3][TruePeakChannel::taps];

    Phases()
    {
        constexpr int n = TruePeakChannel::taps;
        constexpr double beta = 6.0, pi = 3.14159265358979323846;
        for (int p = 1; p <= 3; ++p)
        {
            double sum = 0.0;
            double row[n];
            for (int j = 0; j < n; ++j)
            {
                const double t = (double) (j - (n / 2 - 1)) - p / 4.0; // in samples, from the point read
                const double sinc = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
                const double r = t / (n / 2.0);
                const double window = std::abs (r) <= 1.0 ? besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta) : 0.0;
                row[j] = sinc * window;
                sum += row[j];
            }
            for (int j = 0; j < n; ++j)
                h[p - 1][j] = (float) (row[j] / sum);
        }
    }
};

const Phases& phases()
{
    static const Phases table;
    return table;
}
} // namespace

void TruePeakChannel::reset() noexcept
{
    history.fill (0.0f);
    pos = 0;
}

float TruePeakChannel::push (float x) noexcept
{
    history[(size_t) pos] = x;
    history[(size_t) (pos + taps)] = x;
    pos = (pos + 1) % taps;
    const float* w = history.data() + pos; // the last `taps` samples, oldest first

    const auto& h = phases().h;
    float a = 0.0f, b = 0.0f, c = 0.0f;
    for (int j = 0; j < taps; ++j)
    {
        a += h[0][j] * w[j];
        b += h[1][j] * w[j];
        c += h[2][j] * w[j];
    }
    const float sample = std::abs (w[taps / 2 - 1]);
    return std::max ({ sample, std::abs (a), std::abs (b), std::abs (c) });
}

void TruePeakMeter::prepare (int n)
{
    numChannels = std::min (n, (int) channels.size());
    for (auto& c : channels)
        c.reset();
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
