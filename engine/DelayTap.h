#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace corvane
{
// floor of a clamped delay: it is never negative, so the conversion's truncation is the floor
// (and a single instruction, where std::floor without SSE4.1 is a dozen).
inline int wholeSamples (float clampedDelay) noexcept
{
    return (int) clampedDelay;
}

// One read of the framework's linearly interpolating delay line (juce::dsp::DelayLine with
// linear interpolation), for lines kept inline: written backwards, so the sample pushed k
// samples ago sits at position + k (modulo the size). The delay is clamped and split as the
// framework does, and the value is v1 + frac (v2 - v1), so a read is the framework's to the bit.
struct DelayTap
{
    // The delay clamped to the line and split into whole samples and a fraction, as the
    // framework splits it; a delay that holds over a block is split once.
    struct Split
    {
        int whole = 0;
        float frac = 0.0f;

        Split (float delaySamples, int lineSize) noexcept
        {
            const float delay = juce::jlimit (0.0f, (float) (lineSize - 1), delaySamples);
            whole = wholeSamples (delay);
            frac = delay - (float) whole;
        }
    };

    int index1 = 0, index2 = 0;
    float frac = 0.0f;

    DelayTap (int position, float delaySamples, int lineSize) noexcept
        : DelayTap (position, Split (delaySamples, lineSize), lineSize)
    {
    }

    // position is in [0, lineSize) and whole below lineSize, so the framework's modulo is at
    // most one subtraction.
    DelayTap (int position, Split split, int lineSize) noexcept
        : index1 (position + split.whole), index2 (index1 + 1), frac (split.frac)
    {
        if (index2 >= lineSize)
        {
            if (index1 >= lineSize)
                index1 -= lineSize;
            index2 -= lineSize;
        }
    }

    float read (const float* line) const noexcept { return line[index1] + frac * (line[index2] - line[index1]); }
};
// The same for the framework's third-order Lagrange interpolation: the delay split as the
// framework splits it for Lagrange (one sample of the whole part moved into the fraction) and
// its four-point formula as written there.
struct LagrangeTap
{
    int index[4] {};
    float frac = 0.0f;

    LagrangeTap (int position, float delaySamples, int lineSize) noexcept
    {
        const float delay = juce::jlimit (0.0f, (float) (lineSize - 1), delaySamples);
        int whole = wholeSamples (delay);
        frac = delay - (float) whole;
        if (whole >= 1)
        {
            frac++;
            whole--;
        }
        for (int k = 0; k < 4; ++k)
            index[k] = position + whole + k;
        if (index[3] >= lineSize)
        {
            if (index[3] < 2 * lineSize) // always, short of a delay at the very end of the line
                for (auto& i : index)
                    i = i >= lineSize ? i - lineSize : i;
            else
                for (auto& i : index)
                    i %= lineSize;
        }
    }

    float read (const float* line) const noexcept
    {
        const float d1 = frac - 1.f, d2 = frac - 2.f, d3 = frac - 3.f;
        const float c1 = -d1 * d2 * d3 / 6.f;
        const float c2 = d2 * d3 * 0.5f;
        const float c3 = -d1 * d3 * 0.5f;
        const float c4 = d1 * d2 / 6.f;
        return line[index[0]] * c1 + frac * (line[index[1]] * c2 + line[index[2]] * c3 + line[index[3]] * c4);
    }
};
} // namespace corvane
