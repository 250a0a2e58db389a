#pragma once

#include <cmath>

namespace corvane
{
// 20 log10(x) and 10^(dB / 20) through the natural logarithm and exponential, which the C
// library computes several times faster than log10f and powf, to the same float rounding.
constexpr float decibelsPerNeper = 8.6858896380650366f; // 20 / ln 10
constexpr float nepersPerDecibel = 0.1151292546497023f; // ln 10 / 20

// dB to gain, exactly 0 at -100 dB or below.
inline float decibelsToGain (float dB) noexcept
{
    return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB * 0.05f);
}
} // namespace corvane
