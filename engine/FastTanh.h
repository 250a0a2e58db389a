#pragma once

#include <cmath>

namespace corvane
{
// tanh in single precision, cheaper than the C library's tanhf. For |x| >= 1 tanhf evaluates
// 1 - 2 / (expm1(2|x|) + 2); from |x| = 0.625 up this uses the same identity with exp(2|x|) + 1
// in the denominator, which the library computes in a fraction of the time. From there the
// result is 0.55 or more, so the rounding of the exponential and the subtraction stays within
// a few units in the last place. Below that tanhf evaluates -t / (t + 2) with t = expm1(-2|x|);
// written out here it gives tanhf's results to the bit (small signals keep its full relative
// precision) without the call into tanhf around the expm1.
inline float tanhOfSample (float x) noexcept
{
    const float a = std::abs (x);
    if (a >= 0.625f)
        return std::copysign (1.0f - 2.0f / (std::exp (2.0f * a) + 1.0f), x);
    const float t = std::expm1 (-2.0f * a); // also NaN
    return std::copysign (-t / (t + 2.0f), x);
}
} // namespace corvane
