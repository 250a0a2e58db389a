#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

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
            float v = current;
            // Four at a time: the adds stay one after another, as the framework's are.
            for (; i + 4 <= gliding; i += 4)
            {
                const float v1 = v + step, v2 = v1 + step, v3 = v2 + step;
                v = v3 + step;
                out[i] = v1;
                out[i + 1] = v2;
                out[i + 2] = v3;
                out[i + 3] = v;
            }
            for (; i < gliding; ++i)
                out[i] = (v += step);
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

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, stepsToTarget = 0;
};
} // namespace corvane
