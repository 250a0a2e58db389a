#pragma once

#include "engine/dsp/FilterKernels.h" // CORVANE_FILTERS_SSE2 and the SSE2 header

#include <cmath>

namespace corvane
{
// sin x for float x in [-pi, pi], for the oscillators of the modulation effects, where a call to
// the C library per sample cost more than the effect's own arithmetic. Worked in double: the
// argument folded into [-pi/2, pi/2] (pi - x, exact enough in double) and a 13th-degree odd
// polynomial fitted there (its error 3e-13), then rounded to float. So the result is the sine
// correctly rounded but where the sine lies within some 3e-13 of a halfway point between two
// floats: the C library's own sinf to the bit nearly everywhere, and within fastSineError of
// the exact sine over the whole range (a little past it the fold still holds).
namespace fastsine
{
constexpr double pi = 3.14159265358979323846, halfPi = 1.57079632679489661923;
constexpr double c3 = -0.16666666666647253, c5 = 0.008333333330035999, c7 = -0.00019841268467406164,
                 c9 = 2.755709609812107e-6, c11 = -2.5035444418339906e-8, c13 = 1.5480414205687471e-10;
} // namespace fastsine

constexpr float fastSineError = 6.0e-8f; // half a unit in the last place of 1

inline float fastSine (float argument) noexcept
{
    using namespace fastsine;
    double x = argument;
    if (x > halfPi)
        x = pi - x;
    else if (x < -halfPi)
        x = -pi - x;
    const double x2 = x * x;
    return (float) (x + x * x2 * (c3 + x2 * (c5 + x2 * (c7 + x2 * (c9 + x2 * (c11 + x2 * c13))))));
}

#if CORVANE_FILTERS_SSE2
namespace fastsine
{
// Two at a time, each lane the scalar arithmetic.
inline __m128d sineOf (__m128d x) noexcept
{
    const __m128d signMask = _mm_set1_pd (-0.0);
    const __m128d sign = _mm_and_pd (x, signMask);
    // Past a half-turn either way, ±pi - x, the sign taken from x.
    const __m128d outer = _mm_cmpgt_pd (_mm_andnot_pd (signMask, x), _mm_set1_pd (halfPi));
    const __m128d folded = _mm_sub_pd (_mm_or_pd (_mm_set1_pd (pi), sign), x);
    x = _mm_or_pd (_mm_and_pd (outer, folded), _mm_andnot_pd (outer, x));
    const __m128d x2 = _mm_mul_pd (x, x);
    __m128d p = _mm_add_pd (_mm_set1_pd (c11), _mm_mul_pd (x2, _mm_set1_pd (c13)));
    p = _mm_add_pd (_mm_set1_pd (c9), _mm_mul_pd (x2, p));
    p = _mm_add_pd (_mm_set1_pd (c7), _mm_mul_pd (x2, p));
    p = _mm_add_pd (_mm_set1_pd (c5), _mm_mul_pd (x2, p));
    p = _mm_add_pd (_mm_set1_pd (c3), _mm_mul_pd (x2, p));
    return _mm_add_pd (x, _mm_mul_pd (_mm_mul_pd (x, x2), p));
}
} // namespace fastsine

// Four at a time, each lane the scalar arithmetic (so the two agree to the bit).
inline __m128 fastSine (__m128 x) noexcept
{
    const __m128d low = fastsine::sineOf (_mm_cvtps_pd (x));
    const __m128d high = fastsine::sineOf (_mm_cvtps_pd (_mm_movehl_ps (x, x)));
    return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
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

// The same, eight doubles to a register where the CPU has AVX2 (engine/dsp/WideKernels.h):
// the same arithmetic lane for lane, so the same bits.
void fastSinesOfBuild (float* values, int n) noexcept;
} // namespace corvane
