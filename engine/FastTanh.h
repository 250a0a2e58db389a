#pragma once

#include <cmath>

namespace corvane
{
// tanh in single precision, cheaper than the C library's tanhf away from zero. For |x| >= 1
// tanhf evaluates 1 - 2 / (expm1(2|x|) + 2); this is the same identity with exp(2|x|) + 1 in
// the denominator, which the library computes in a fraction of the time. From |x| = 0.625 up
// the result is 0.55 or more, so the rounding of the exponential and the subtraction stays
// within a few units in the last place. Below that the library's own tanhf is used, so small
// signals keep its full relative precision.
inline float tanhOfSample (float x) noexcept
{
    const float a = std::abs (x);
    if (! (a >= 0.625f)) // also NaN
        return std::tanh (x);
    const float t = 1.0f - 2.0f / (std::exp (2.0f * a) + 1.0f);
    return std::copysign (t, x);
}
} // namespace corvane
