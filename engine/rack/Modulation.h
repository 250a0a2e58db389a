#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

#include "engine/TempoSync.h"

namespace corvane
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The low-frequency oscillators advance by a fixed angle per sample, so their sines come from
// rotating a (sin, cos) pair by that angle instead of a library call per sample. The pair is
// taken afresh from the phase every so many samples, which keeps the rotation's error near
// double precision (around 1e-14), far below what the float results can show.
constexpr int rotationSpan = 64;

struct Rotor
{
    double s = 0.0, c = 1.0;
    double stepCos = 1.0, stepSin = 0.0;

    void setStep (double step) noexcept
    {
        stepCos = std::cos (step);
        stepSin = std::sin (step);
    }

    void setPhase (double phase) noexcept
    {
        s = std::sin (phase);
        c = std::cos (phase);
    }

    void advance() noexcept
    {
        const double next = s * stepCos + c * stepSin;
        c = c * stepCos - s * stepSin;
        s = next;
    }
};

// LFO rate in Hz: the free rate, or one cycle per note division at the tempo when synced.
inline float modulationRate (bool sync, int division, float freeRate, double bpm) noexcept
{
    return sync ? (float) syncedRateHz (bpm, division) : freeRate;
}

// The same, held to the range the framework's modulation effects accept.
inline float frameworkRate (bool sync, int division, float freeRate, double bpm) noexcept
{
    return juce::jlimit (0.01f, 50.0f, modulationRate (sync, division, freeRate, bpm));
}
} // namespace corvane
