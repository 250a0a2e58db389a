#pragma once

namespace corvane
{
// Figures the engine works by and the editor shows, defined once for both.

// The sample rates the engine is designed for, the renderer's and the hosts' range: every corner
// is held below 0.45 x the rate, and every delay line is sized by it. Outside, it refuses to run.
constexpr double minimumSampleRate = 1000.0;
constexpr double maximumSampleRate = 1.0e6;

constexpr bool isSupportedSampleRate (double rate) noexcept { return rate >= minimumSampleRate && rate <= maximumSampleRate; }

// At or below this the low cut is off; at or above the other the high cut is off.
constexpr float lowCutOffHz = 21.0f;
constexpr float highCutOffHz = 19900.0f;

constexpr bool isLowCutOff (float hz) noexcept { return hz <= lowCutOffHz; }
constexpr bool isHighCutOff (float hz) noexcept { return hz >= highCutOffHz; }

// Steepness k of the tremolo's wave tanh(k sin) / tanh(k) for SHAPE 0 to 100 %: 1, close to a
// sine, up to 12, close to a square.
constexpr float tremoloSteepness (float shapePercent) noexcept { return shapePercent / 100.0f * 11.0f + 1.0f; }
} // namespace corvane
