#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define CORVANE_TANH_SSE2 1
#endif

namespace corvane
{
// tanh in single precision, cheaper than the C library's tanhf. For |x| >= 1 tanhf evaluates
// 1 - 2 / (expm1(2|x|) + 2); from |x| = 0.625 up this uses the same identity with exp(2|x|) + 1
// in the denominator, which the library computes in a fraction of the time. From there the
// result is 0.55 or more, so the rounding of the exponential and the subtraction stays within
// a few units in the last place. Below that tanhf evaluates -t / (t + 2) with t = expm1(-2|x|);
// written out here it gives tanhf's results to the bit (small signals keep its full relative
// precision) without the call into tanhf around the expm1.
//
// In two steps, for loops that make the library calls in one pass and finish in another: the
// exponential the identity needs (exp(2|x|) >= 3.4 from 0.625 up, expm1(-2|x|) <= 0 below, NaN
// for NaN), then the result with x's sign. tanhFinish (tanhExponential (x), x) is
// tanhOfSample (x) to the bit, and so is the four-wide finish.
inline float tanhExponential (float x) noexcept
{
    const float a = std::abs (x);
    return a >= 0.625f ? std::exp (2.0f * a) : std::expm1 (-2.0f * a);
}

inline float tanhFinish (float u, float x) noexcept
{
    return std::copysign (u >= 1.0f ? 1.0f - 2.0f / (u + 1.0f) : -u / (u + 2.0f), x);
}

inline float tanhOfSample (float x) noexcept
{
    return tanhFinish (tanhExponential (x), x);
}

#if CORVANE_TANH_SSE2
// tanhFinish on four lanes: both branches' arithmetic, the lane's own chosen by u >= 1.
inline __m128 tanhFinish (__m128 u, __m128 x) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f), sign = _mm_set1_ps (-0.0f);
    const __m128 large = _mm_sub_ps (one, _mm_div_ps (two, _mm_add_ps (u, one)));
    const __m128 small = _mm_div_ps (_mm_xor_ps (u, sign), _mm_add_ps (u, two));
    const __m128 isLarge = _mm_cmpge_ps (u, one);
    const __m128 z = _mm_or_ps (_mm_and_ps (isLarge, large), _mm_andnot_ps (isLarge, small));
    return _mm_or_ps (_mm_andnot_ps (sign, z), _mm_and_ps (sign, x));
}
#endif
} // namespace corvane
