#pragma once

#include "engine/FastTanh.h"

#include <algorithm>

namespace corvane
{
// The level and gain arithmetic of the dynamics stages over a stretch of samples, four at a
// time where SSE2 is there: level in dB of the louder channel, and gain from dB. log and exp
// come from polynomials after range reduction (the usual single-precision ones, within 2 units
// in the last place of the library's), so a level is within 1e-6 dB and a gain within 3e-7
// relative of the library formulation.
namespace dynamics
{
constexpr float decibelsPerNeper = 8.6858896380650366f; // 20 / ln 10
constexpr float nepersPerDecibel = 0.1151292546497023f; // ln 10 / 20
constexpr float floorDb = -120.0f;
constexpr float silentBelowDb = -100.0f; // a gain at or below this is exactly 0

namespace detail
{
constexpr float sqrtHalf = 0.707106781186547524f;
constexpr float l0 = 7.0376836292e-2f, l1 = -1.1514610310e-1f, l2 = 1.1676998740e-1f, l3 = -1.2420140846e-1f,
                l4 = 1.4249322787e-1f, l5 = -1.6668057665e-1f, l6 = 2.0000714765e-1f, l7 = -2.4999993993e-1f,
                l8 = 3.3333331174e-1f;
constexpr float expLimit = 88.0f; // nepers; exp stays finite below

// log x for a positive, finite, normal x.
inline float logPositive (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    float e = (float) ((int) (bits >> 23) - 126);
    bits = (bits & 0x807fffffu) | 0x3f000000u; // mantissa in [0.5, 1)
    float m;
    std::memcpy (&m, &bits, sizeof (m));
    if (m < sqrtHalf)
    {
        e -= 1.0f;
        m = m + m - 1.0f;
    }
    else
    {
        m = m - 1.0f;
    }
    const float z = m * m;
    float y = ((((((((l0 * m + l1) * m + l2) * m + l3) * m + l4) * m + l5) * m + l6) * m + l7) * m + l8) * m * z;
    y = y + fasttanh::ln2Lo * e;
    y = y - 0.5f * z;
    return (m + y) + fasttanh::ln2Hi * e;
}

// exp t for t in [-expLimit, expLimit].
inline float expBounded (float t) noexcept
{
    using namespace fasttanh;
    const float n = std::nearbyint (t * log2e);
    const float r = (t - n * ln2Hi) - n * ln2Lo;
    const float p = (((((e0 * r + e1) * r + e2) * r + e3) * r + e4) * r + e5) * r * r + r + 1.0f;
    std::int32_t bits;
    std::memcpy (&bits, &p, sizeof (bits));
    bits += (std::int32_t) n * (1 << 23); // a shift of a negative exponent would be undefined
    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}
} // namespace detail

// 20 log10 (x), at least floorDb; floorDb for 0 (and anything not above 0).
inline float levelDb (float x) noexcept
{
    constexpr float floorLevel = 1.0e-6f; // -120 dB: below it the floor applies anyway
    if (! (x > floorLevel))
        return floorDb;
    return std::max (floorDb, decibelsPerNeper * detail::logPositive (std::min (x, 3.0e38f)));
}

// 10^(dB / 20), exactly 0 at silentBelowDb or below.
inline float gainFromDb (float dB) noexcept
{
    if (! (dB > silentBelowDb))
        return 0.0f;
    return detail::expBounded (std::min (dB * nepersPerDecibel, detail::expLimit));
}

#if CORVANE_TANH_SSE2
inline __m128 logPositive4 (__m128 x) noexcept
{
    using namespace detail;
    const __m128i bits = _mm_castps_si128 (x);
    __m128 e = _mm_cvtepi32_ps (_mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (126)));
    __m128 m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 ((int) 0x807fffffu)), _mm_set1_epi32 (0x3f000000)));
    const __m128 below = _mm_cmplt_ps (m, _mm_set1_ps (sqrtHalf));
    e = _mm_sub_ps (e, _mm_and_ps (below, _mm_set1_ps (1.0f)));
    m = _mm_sub_ps (_mm_add_ps (m, _mm_and_ps (below, m)), _mm_set1_ps (1.0f));
    const __m128 z = _mm_mul_ps (m, m);
    __m128 y = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (l0), m), _mm_set1_ps (l1));
    for (float c : { l2, l3, l4, l5, l6, l7, l8 })
        y = _mm_add_ps (_mm_mul_ps (y, m), _mm_set1_ps (c));
    y = _mm_mul_ps (_mm_mul_ps (y, m), z);
    y = _mm_add_ps (y, _mm_mul_ps (_mm_set1_ps (fasttanh::ln2Lo), e));
    y = _mm_sub_ps (y, _mm_mul_ps (_mm_set1_ps (0.5f), z));
    return _mm_add_ps (_mm_add_ps (m, y), _mm_mul_ps (_mm_set1_ps (fasttanh::ln2Hi), e));
}

inline __m128 expBounded4 (__m128 t) noexcept
{
    using namespace fasttanh;
    const __m128i ni = _mm_cvtps_epi32 (_mm_mul_ps (t, _mm_set1_ps (log2e)));
    const __m128 n = _mm_cvtepi32_ps (ni);
    const __m128 r = _mm_sub_ps (_mm_sub_ps (t, _mm_mul_ps (n, _mm_set1_ps (ln2Hi))), _mm_mul_ps (n, _mm_set1_ps (ln2Lo)));
    __m128 p = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (e0), r), _mm_set1_ps (e1));
    for (float c : { e2, e3, e4, e5 })
        p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (c));
    p = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, r), r), r), _mm_set1_ps (1.0f));
    return _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (p), _mm_slli_epi32 (ni, 23)));
}
#endif

// out[i] = levelDb (max (|left[i]|, |right[i]|)); right may be null (one channel).
inline void levelsDb (const float* left, const float* right, float* out, int n) noexcept
{
    int i = 0;
#if CORVANE_TANH_SSE2
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    for (; i + 4 <= n; i += 4)
    {
        __m128 x = _mm_and_ps (_mm_loadu_ps (left + i), absMask);
        if (right != nullptr)
            x = _mm_max_ps (x, _mm_and_ps (_mm_loadu_ps (right + i), absMask));
        const __m128 audible = _mm_cmpgt_ps (x, _mm_set1_ps (1.0e-6f));
        const __m128 safe = _mm_min_ps (_mm_max_ps (x, _mm_set1_ps (1.0e-6f)), _mm_set1_ps (3.0e38f));
        const __m128 level = _mm_max_ps (_mm_set1_ps (floorDb), _mm_mul_ps (_mm_set1_ps (decibelsPerNeper), logPositive4 (safe)));
        _mm_storeu_ps (out + i, _mm_or_ps (_mm_and_ps (audible, level), _mm_andnot_ps (audible, _mm_set1_ps (floorDb))));
    }
#endif
    for (; i < n; ++i)
        out[i] = levelDb (right != nullptr ? std::max (std::abs (left[i]), std::abs (right[i])) : std::abs (left[i]));
}

// In place: dB[i] becomes gainFromDb (dB[i]).
inline void gainsFromDb (float* dB, int n) noexcept
{
    int i = 0;
#if CORVANE_TANH_SSE2
    for (; i + 4 <= n; i += 4)
    {
        const __m128 d = _mm_loadu_ps (dB + i);
        const __m128 audible = _mm_cmpgt_ps (d, _mm_set1_ps (silentBelowDb));
        const __m128 t = _mm_min_ps (_mm_mul_ps (d, _mm_set1_ps (nepersPerDecibel)), _mm_set1_ps (detail::expLimit));
        _mm_storeu_ps (dB + i, _mm_and_ps (audible, expBounded4 (_mm_max_ps (t, _mm_set1_ps (-detail::expLimit)))));
    }
#endif
    for (; i < n; ++i)
        dB[i] = gainFromDb (dB[i]);
}
} // namespace dynamics
} // namespace corvane
