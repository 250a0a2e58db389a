#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define CORVANE_RAMP_SSE2 1
#else
#define CORVANE_RAMP_SSE2 0
#endif

namespace corvane
{
// The framework's linear SmoothedValue (juce::SmoothedValue<float, Linear>) with its arithmetic
// kept operation for operation: the same step, worked out the same way when the target moves,
// and the same value at every sample. What it adds is a run of values written into an array in
// one go (one add per sample, no per-sample branches), so a glide can be applied to a block with
// vector multiplies, and a test for a ramp that is not moving.
class LinearRamp
{
public:
    explicit LinearRamp (float initial = 0.0f) noexcept : current (initial), target (initial) {}

    void reset (double sampleRate, double rampSeconds) noexcept { reset ((int) std::floor (rampSeconds * sampleRate)); }

    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        target = current = value;
        countdown = 0;
    }

    void setTargetValue (float value) noexcept
    {
        if (value == target)
            return;
        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }
        target = value;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getTargetValue() const noexcept { return target; }
    float getCurrentValue() const noexcept { return current; }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;
        if (--countdown > 0)
            current += step;
        else
            current = target;
        return current;
    }

    // The next n values, as n calls of getNextValue would give them.
    void fill (float* out, int n) noexcept
    {
        int i = 0;
        if (countdown > 0)
        {
            const int gliding = std::min (n, countdown - 1);
            const float increment = step; // a local, so the stores need not reload it
            float v = current;
            // Four at a time: the adds stay one after another, as the framework's are.
            for (; i + 4 <= gliding; i += 4)
            {
                const float v1 = v + increment, v2 = v1 + increment, v3 = v2 + increment;
                v = v3 + increment;
                out[i] = v1;
                out[i + 1] = v2;
                out[i + 2] = v3;
                out[i + 3] = v;
            }
            for (; i < gliding; ++i)
                out[i] = (v += increment);
            current = v;
            countdown -= gliding;
            if (i < n)
            {
                current = target;
                countdown = 0;
            }
        }
        std::fill (out + i, out + n, target);
    }

    // Multiplies each of the channels by the next n values, the same value for every channel
    // at a sample, as the framework's applyGain does while it glides.
    void applyGain (float* const* channels, int numChannels, int n) noexcept
    {
        if (numChannels == 1)
            applyGainTo<1> (channels, n);
        else if (numChannels == 2)
            applyGainTo<2> (channels, n);
        else
        {
            constexpr int stretch = 64;
            float gains[stretch];
            for (int start = 0; start < n; start += stretch)
            {
                const int m = std::min (stretch, n - start);
                fill (gains, m);
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < m; ++i)
                        channels[ch][start + i] *= gains[i];
            }
        }
    }

private:
    template <size_t C>
    void applyGainTo (float* const* channels, int n) noexcept
    {
        float* data[C]; // locals, so the stores need not reload them
        for (size_t ch = 0; ch < C; ++ch)
            data[ch] = channels[ch];
        int i = 0;
        if (countdown > 0)
        {
            const int gliding = std::min (n, countdown - 1);
            const float increment = step;
            float v = current;
#if CORVANE_RAMP_SSE2
            for (; i + 4 <= gliding; i += 4)
            {
                const float v1 = v + increment, v2 = v1 + increment, v3 = v2 + increment;
                v = v3 + increment;
                const __m128 gains = _mm_setr_ps (v1, v2, v3, v);
                for (size_t ch = 0; ch < C; ++ch)
                    _mm_storeu_ps (data[ch] + i, _mm_mul_ps (_mm_loadu_ps (data[ch] + i), gains));
            }
#endif
            for (; i < gliding; ++i)
            {
                v += increment;
                for (size_t ch = 0; ch < C; ++ch)
                    data[ch][i] *= v;
            }
            current = v;
            countdown -= gliding;
            if (i < n)
            {
                current = target;
                countdown = 0;
            }
        }
        const float last = target;
        for (size_t ch = 0; ch < C; ++ch)
            for (int k = i; k < n; ++k)
                data[ch][k] *= last;
    }

    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, stepsToTarget = 0;
};
} // namespace corvane
