#pragma once

#include "engine/dsp/FilterKernels.h" // CORVANE_FILTERS_SSE2 and the SSE2 header

#include <cmath>

namespace corvane
{
// sin x for x in [-pi, pi], for the oscillators of the modulation effects, where a call to the C
// library per sample cost more than the effect's own arithmetic. The argument is folded into
// [-pi/2, pi/2] (pi - x with pi in two parts, so the fold adds at most half a unit in the last
// place of the folded value) and a ninth-degree odd polynomial fitted there (its own error
// 1.3e-8) gives the sine. Within fastSineError of the exact sine of the float argument over the
// whole range; a little past it the fold still holds, and further the error grows.
namespace fastsine
{
constexpr float piHigh = 3.14159274101257324f;        // pi rounded to float (above pi)
constexpr float piLow = -8.74227765734758577e-8f;     // pi - piHigh
constexpr float halfPi = 1.57079632679489662f;
constexpr float c3 = -0.16666663067666335f, c5 = 0.008333140072216699f, c7 = -0.00019813942577246048f,
                c9 = 2.613481613422729e-6f;
} // namespace fastsine

constexpr float fastSineError = 1.2e-7f; // 1.08e-7 measured

inline float fastSine (float x) noexcept
{
    using namespace fastsine;
    if (x > halfPi)
        x = (piHigh - x) + piLow;
    else if (x < -halfPi)
        x = (-piHigh - x) - piLow;
    const float x2 = x * x;
    return x + x * x2 * (c3 + x2 * (c5 + x2 * (c7 + x2 * c9)));
}

#if CORVANE_FILTERS_SSE2
// Four at a time, each lane the scalar arithmetic (so the two agree to the bit).
inline __m128 fastSine (__m128 x) noexcept
{
    using namespace fastsine;
    const __m128 signMask = _mm_set1_ps (-0.0f);
    const __m128 sign = _mm_and_ps (x, signMask);
    // Past a half-turn either way, (±piHigh - x) ± piLow, the sign taken from x.
    const __m128 outer = _mm_cmpgt_ps (_mm_andnot_ps (signMask, x), _mm_set1_ps (halfPi));
    const __m128 folded = _mm_add_ps (_mm_sub_ps (_mm_or_ps (_mm_set1_ps (piHigh), sign), x),
                                      _mm_xor_ps (_mm_set1_ps (piLow), sign));
    x = _mm_or_ps (_mm_and_ps (outer, folded), _mm_andnot_ps (outer, x));
    const __m128 x2 = _mm_mul_ps (x, x);
    __m128 p = _mm_add_ps (_mm_set1_ps (c7), _mm_mul_ps (x2, _mm_set1_ps (c9)));
    p = _mm_add_ps (_mm_set1_ps (c5), _mm_mul_ps (x2, p));
    p = _mm_add_ps (_mm_set1_ps (c3), _mm_mul_ps (x2, p));
    return _mm_add_ps (x, _mm_mul_ps (_mm_mul_ps (x, x2), p));
}
#endif

// values[i] = fastSine (values[i]) for n values, four at a time with SSE2.
inline void fastSines (float* values, int n) noexcept
{
    int i = 0;
#if CORVANE_FILTERS_SSE2
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (values + i, fastSine (_mm_loadu_ps (values + i)));
#endif
    for (; i < n; ++i)
        values[i] = fastSine (values[i]);
}
} // namespace corvane
