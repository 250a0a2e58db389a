/*
 * Replaces an array of floats with their sines in place, picking an AVX2 loop or the header's
 * fastSines once per call. Both give the same bits, so the choice affects only speed.
 */
#include "engine/dsp/FastSine.h"

#include "engine/dsp/WideKernels.h"

#if CORVANE_HAS_WIDE_BUILD
#include <immintrin.h>
#endif

namespace corvane
{
#if CORVANE_HAS_WIDE_BUILD
namespace
{
// fastsine::sineOf four lanes wide: the same operations in the same order, so the same bits.
__attribute__ ((target ("avx2"))) inline __m256d sineOf (__m256d x) noexcept
{
    using namespace fastsine;
    const __m256d signMask = _mm256_set1_pd (-0.0);
    const __m256d sign = _mm256_and_pd (x, signMask);
    const __m256d outer = _mm256_cmp_pd (_mm256_andnot_pd (signMask, x), _mm256_set1_pd (halfPi), _CMP_GT_OQ);
    // Or-ing x's sign into pi gives pi - x or -pi - x: 3.0 folds to about 0.1416, -3.0 to about
    // -0.1416.
    const __m256d folded = _mm256_sub_pd (_mm256_or_pd (_mm256_set1_pd (pi), sign), x);
    // The ordered compare is false for NaN, so such a lane keeps x and stays NaN.
    x = _mm256_or_pd (_mm256_and_pd (outer, folded), _mm256_andnot_pd (outer, x));
    const __m256d x2 = _mm256_mul_pd (x, x);
    __m256d p = _mm256_add_pd (_mm256_set1_pd (c11), _mm256_mul_pd (x2, _mm256_set1_pd (c13)));
    p = _mm256_add_pd (_mm256_set1_pd (c9), _mm256_mul_pd (x2, p));
    p = _mm256_add_pd (_mm256_set1_pd (c7), _mm256_mul_pd (x2, p));
    p = _mm256_add_pd (_mm256_set1_pd (c5), _mm256_mul_pd (x2, p));
    p = _mm256_add_pd (_mm256_set1_pd (c3), _mm256_mul_pd (x2, p));
    // Grouped as the scalar's x * x2 * (...); regrouping or fusing could round differently.
    return _mm256_add_pd (x, _mm256_mul_pd (_mm256_mul_pd (x, x2), p));
}

CORVANE_WIDE_BUILD void fastSinesWide (float* values, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (values + i, _mm256_cvtpd_ps (sineOf (_mm256_cvtps_pd (_mm_loadu_ps (values + i)))));
    // The last n % 4 values, up to three.
    for (; i < n; ++i)
        values[i] = fastSine (values[i]);
}
} // namespace
#endif

void fastSinesOfBuild (float* values, int n) noexcept
{
#if CORVANE_HAS_WIDE_BUILD
    if (wideKernels())
    {
        fastSinesWide (values, n);
        return;
    }
#endif
    fastSines (values, n);
}
} // namespace corvane
