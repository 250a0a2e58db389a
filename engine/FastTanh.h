#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define CORVANE_TANH_SSE2 1
#else
 #define CORVANE_TANH_SSE2 0
#endif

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

// tanh without a library call, for the per-sample curves; four at a time where SSE2 is there.
// Below |x| = 0.625 an odd polynomial, x + x u Q(u) with u = x^2 and Q of degree 4 fitted to
// tanh's series (relative error 4.4e-9 before rounding); above, 1 - 2 / (exp(2|x|) + 1) with
// the exponential by range reduction to [-ln 2 / 2, ln 2 / 2] and a degree-6 polynomial. The
// result is within 3 units in the last place of the exact tanh (relative 2e-7), odd by
// construction, exactly 0 at 0, never decreasing as x grows, and exactly +-1 from |x| = 9.1
// on, where tanh rounds to 1 in single precision anyway. NaN stays NaN.
namespace fasttanh
{
constexpr float seam = 0.625f;
constexpr float saturation = 9.1f;
constexpr float q0 = -3.333328194e-01f, q1 = 1.333144214e-01f, q2 = -5.373971174e-02f, q3 = 2.063907859e-02f,
                q4 = -5.704979018e-03f;
constexpr float log2e = 1.44269504089f;
constexpr float ln2Hi = 0.693359375f, ln2Lo = -2.12194440e-4f; // ln 2 = ln2Hi + ln2Lo, ln2Hi exact in few bits
constexpr float e0 = 1.9875691500e-4f, e1 = 1.3981999507e-3f, e2 = 8.3334519073e-3f, e3 = 4.1665795894e-2f,
                e4 = 1.6666665459e-1f, e5 = 5.0000001201e-1f;

inline float small (float a) noexcept
{
    const float u = a * a;
    const float q = (((q4 * u + q3) * u + q2) * u + q1) * u + q0;
    return a + a * (u * q);
}

// exp (2a) for a in [seam, saturation].
inline float exponential (float a) noexcept
{
    const float t = 2.0f * a;
    const float n = std::nearbyint (t * log2e);
    const float r = (t - n * ln2Hi) - n * ln2Lo;
    const float p = (((((e0 * r + e1) * r + e2) * r + e3) * r + e4) * r + e5) * r * r + r + 1.0f;
    std::int32_t bits;
    std::memcpy (&bits, &p, sizeof (bits));
    bits += (std::int32_t) n * (1 << 23); // a shift of a negative exponent would be undefined
    float e;
    std::memcpy (&e, &bits, sizeof (e));
    return e;
}
} // namespace fasttanh

inline float fastTanh (float x) noexcept
{
    const float a = std::abs (x);
    float y;
    if (a < fasttanh::seam)
        y = fasttanh::small (a);
    else if (a < fasttanh::saturation)
        y = 1.0f - 2.0f / (fasttanh::exponential (a) + 1.0f);
    else if (a >= fasttanh::saturation)
        y = 1.0f;
    else
        return x; // NaN
    return std::copysign (y, x);
}

#if CORVANE_TANH_SSE2
// fastTanh of four values, with the same operations in the same order, so each lane's result is
// identical to the scalar one.
inline __m128 fastTanh4 (__m128 x) noexcept
{
    using namespace fasttanh;
    const __m128 signMask = _mm_set1_ps (-0.0f);
    const __m128 sign = _mm_and_ps (x, signMask);
    const __m128 a = _mm_andnot_ps (signMask, x);

    // small (a)
    const __m128 u = _mm_mul_ps (a, a);
    __m128 q = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (q4), u), _mm_set1_ps (q3));
    q = _mm_add_ps (_mm_mul_ps (q, u), _mm_set1_ps (q2));
    q = _mm_add_ps (_mm_mul_ps (q, u), _mm_set1_ps (q1));
    q = _mm_add_ps (_mm_mul_ps (q, u), _mm_set1_ps (q0));
    const __m128 ySmall = _mm_add_ps (a, _mm_mul_ps (a, _mm_mul_ps (u, q)));

    // 1 - 2 / (exp (2a) + 1), a clamped so the exponent stays in range
    const __m128 t = _mm_mul_ps (_mm_set1_ps (2.0f), _mm_min_ps (a, _mm_set1_ps (saturation)));
    const __m128i ni = _mm_cvtps_epi32 (_mm_mul_ps (t, _mm_set1_ps (log2e))); // rounds to nearest, as nearbyint
    const __m128 n = _mm_cvtepi32_ps (ni);
    const __m128 r = _mm_sub_ps (_mm_sub_ps (t, _mm_mul_ps (n, _mm_set1_ps (ln2Hi))), _mm_mul_ps (n, _mm_set1_ps (ln2Lo)));
    __m128 p = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (e0), r), _mm_set1_ps (e1));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (e2));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (e3));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (e4));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (e5));
    p = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, r), r), r), _mm_set1_ps (1.0f));
    const __m128 e = _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (p), _mm_slli_epi32 (ni, 23)));
    __m128 yLarge = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (e, _mm_set1_ps (1.0f))));
    const __m128 saturated = _mm_cmpge_ps (a, _mm_set1_ps (saturation));
    yLarge = _mm_or_ps (_mm_and_ps (saturated, _mm_set1_ps (1.0f)), _mm_andnot_ps (saturated, yLarge));

    const __m128 isSmall = _mm_cmplt_ps (a, _mm_set1_ps (seam));
    const __m128 isLarge = _mm_cmpge_ps (a, _mm_set1_ps (seam)); // neither for NaN
    __m128 y = _mm_or_ps (_mm_and_ps (isSmall, ySmall), _mm_and_ps (isLarge, yLarge));
    y = _mm_or_ps (y, sign);
    const __m128 isNaN = _mm_cmpunord_ps (x, x);
    return _mm_or_ps (_mm_and_ps (isNaN, x), _mm_andnot_ps (isNaN, y));
}
#endif
} // namespace corvane
