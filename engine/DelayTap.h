#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace corvane
{
// One read of the framework's linearly interpolating delay line (juce::dsp::DelayLine with
// linear interpolation), for lines kept inline: written backwards, so the sample pushed k
// samples ago sits at position + k (modulo the size). The delay is clamped and split as the
// framework does, and the value is v1 + frac (v2 - v1), so a read is the framework's to the bit.
struct DelayTap
{
    int index1 = 0, index2 = 0;
    float frac = 0.0f;

    DelayTap (int position, float delaySamples, int lineSize) noexcept
    {
        const float delay = juce::jlimit (0.0f, (float) (lineSize - 1), delaySamples);
        const int whole = (int) std::floor (delay);
        frac = delay - (float) whole;
        index1 = position + whole;
        index2 = index1 + 1;
        if (index2 >= lineSize)
        {
            index1 %= lineSize;
            index2 %= lineSize;
        }
    }

    float read (const float* line) const noexcept { return line[index1] + frac * (line[index2] - line[index1]); }
};
} // namespace corvane
