#pragma once

#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define CORVANE_MATH_SSE2 1
#endif

namespace corvane
{
// exp, log and tanh four values at a time, for the detectors, the gains and the saturation:
// a fraction of the C library's cost and within a few units in the last place of it. Stated
// bounds (checked over the whole input range by the kernel tests):
//   fastExp:  relative error <= 3e-7 for x in [-87, 88]; below -87.3 the result holds at the
//             smallest normal float (about 1.2e-38), above 88 at exp (88), about 1.7e38; NaN stays NaN.
//   fastLog:  for positive normal x, absolute error <= 2e-7 for x in [0.5, 2] and relative error
//             <= 3e-7 elsewhere; zero, negative numbers and denormals give the log of the
//             smallest normal float (about -87.3), infinity about 89.4, NaN stays NaN.
//   fastTanh: absolute error <= 4e-7 everywhere, relative error <= 1e-6 for |x| >= 1e-30 (below
//             it within 1e-36 of x); never beyond +-1, odd, NaN stays NaN.
// Off SSE2 the C library's functions stand in.
#if CORVANE_MATH_SSE2
namespace fastmath
{
inline __m128 floorOf (__m128 x) noexcept
{
    const __m128 t = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x));
    return _mm_sub_ps (t, _mm_and_ps (_mm_cmpgt_ps (t, x), _mm_set1_ps (1.0f)));
}
} // namespace fastmath

// Cody and Waite's reduction by ln 2 in two parts, then a degree-6 polynomial on
// [-ln 2 / 2, ln 2 / 2] and the power of two put straight into the exponent bits.
inline __m128 fastExp (__m128 x) noexcept
{
    const __m128 nanMask = _mm_cmpunord_ps (x, x);
    x = _mm_min_ps (_mm_max_ps (x, _mm_set1_ps (-87.3365478515625f)), _mm_set1_ps (88.0f));
    const __m128 n = fastmath::floorOf (_mm_add_ps (_mm_mul_ps (x, _mm_set1_ps (1.44269504088896341f)), _mm_set1_ps (0.5f)));
    x = _mm_sub_ps (x, _mm_mul_ps (n, _mm_set1_ps (0.693359375f)));
    x = _mm_sub_ps (x, _mm_mul_ps (n, _mm_set1_ps (-2.12194440e-4f)));
    __m128 y = _mm_set1_ps (1.9875691500e-4f);
    y = _mm_add_ps (_mm_mul_ps (y, x), _mm_set1_ps (1.3981999507e-3f));
    y = _mm_add_ps (_mm_mul_ps (y, x), _mm_set1_ps (8.3334519073e-3f));
    y = _mm_add_ps (_mm_mul_ps (y, x), _mm_set1_ps (4.1665795894e-2f));
    y = _mm_add_ps (_mm_mul_ps (y, x), _mm_set1_ps (1.6666665459e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, x), _mm_set1_ps (5.0000001201e-1f));
    y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (y, _mm_mul_ps (x, x)), x), _mm_set1_ps (1.0f));
    const __m128i e = _mm_slli_epi32 (_mm_add_epi32 (_mm_cvttps_epi32 (n), _mm_set1_epi32 (127)), 23);
    y = _mm_mul_ps (y, _mm_castsi128_ps (e));
    return _mm_or_ps (y, nanMask);
}

// The exponent taken out, the mantissa moved to [sqrt(1/2), sqrt(2)) and log(1 + m) by a
// degree-9 polynomial, with ln 2 again in two parts.
inline __m128 fastLog (__m128 x) noexcept
{
    const __m128 nanMask = _mm_cmpunord_ps (x, x);
    x = _mm_max_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x00800000))); // smallest normal
    const __m128i bits = _mm_castps_si128 (x);
    __m128 e = _mm_cvtepi32_ps (_mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (126)));
    __m128 m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f000000)));
    const __m128 low = _mm_cmplt_ps (m, _mm_set1_ps (0.707106781186547524f));
    const __m128 one = _mm_set1_ps (1.0f);
    e = _mm_sub_ps (e, _mm_and_ps (low, one));
    m = _mm_sub_ps (_mm_add_ps (m, _mm_and_ps (low, m)), one);
    const __m128 z = _mm_mul_ps (m, m);
    __m128 y = _mm_set1_ps (7.0376836292e-2f);
    y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (-1.1514610310e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (1.1676998740e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (-1.2420140846e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (1.4249322787e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (-1.6668057665e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (2.0000714765e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (-2.4999993993e-1f));
    y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (3.3333331174e-1f));
    y = _mm_mul_ps (_mm_mul_ps (y, m), z);
    y = _mm_add_ps (y, _mm_mul_ps (e, _mm_set1_ps (-2.12194440e-4f)));
    y = _mm_sub_ps (y, _mm_mul_ps (z, _mm_set1_ps (0.5f)));
    const __m128 r = _mm_add_ps (_mm_add_ps (m, y), _mm_mul_ps (e, _mm_set1_ps (0.693359375f)));
    return _mm_or_ps (r, nanMask);
}

// A rational function, an odd polynomial of degree 13 over an even one of degree 6, on x clamped
// to +-7.905 (where tanh is within 3e-7 of 1): a third of the cost of going through exp. The
// clamps take x as their second operand so a NaN passes through them.
inline __m128 fastTanh (__m128 x) noexcept
{
    const __m128 c = _mm_set1_ps (7.90531110763549805f);
    x = _mm_min_ps (c, _mm_max_ps (_mm_set1_ps (-7.90531110763549805f), x));
    const __m128 z = _mm_mul_ps (x, x);
    __m128 p = _mm_set1_ps (-2.76076847742355e-16f);
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (2.00018790482477e-13f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (-8.60467152213735e-11f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (5.12229709037114e-08f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (1.48572235717979e-05f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (6.37261928875436e-04f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (4.89352455891786e-03f));
    __m128 q = _mm_set1_ps (1.19825839466702e-06f);
    q = _mm_add_ps (_mm_mul_ps (q, z), _mm_set1_ps (1.18534705686654e-04f));
    q = _mm_add_ps (_mm_mul_ps (q, z), _mm_set1_ps (2.26843463243900e-03f));
    q = _mm_add_ps (_mm_mul_ps (q, z), _mm_set1_ps (4.89352518554385e-03f));
    return _mm_div_ps (_mm_mul_ps (p, x), q);
}

inline float fastExp (float x) noexcept { return _mm_cvtss_f32 (fastExp (_mm_set_ss (x))); }
inline float fastLog (float x) noexcept { return _mm_cvtss_f32 (fastLog (_mm_set_ss (x))); }
inline float fastTanh (float x) noexcept { return _mm_cvtss_f32 (fastTanh (_mm_set_ss (x))); }
#else
inline float fastExp (float x) noexcept { return std::exp (x); }
inline float fastLog (float x) noexcept { return std::log (x); }
inline float fastTanh (float x) noexcept { return std::tanh (x); }
#endif

// y[i] = tanh (gain * x[i]) * scale, in place allowed.
inline void tanhBlock (const float* x, float* y, int n, float gain, float scale) noexcept
{
    int i = 0;
#if CORVANE_MATH_SSE2
    const __m128 g = _mm_set1_ps (gain), s = _mm_set1_ps (scale);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (y + i, _mm_mul_ps (fastTanh (_mm_mul_ps (g, _mm_loadu_ps (x + i))), s));
#endif
    for (; i < n; ++i)
        y[i] = fastTanh (gain * x[i]) * scale;
}
} // namespace corvane
