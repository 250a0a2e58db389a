#pragma once

#include "engine/dsp/FilterKernels.h" // CORVANE_FILTERS_SSE2 and the SSE2 header

#include <array>

namespace corvane
{
// Two values worked side by side: the two channels of a stereo effect, or two voices that run
// the same arithmetic. Each lane does exactly the scalar operation, so results are the scalar
// code's to the bit; with SSE2 the pair sits in the low half of a register, elsewhere it is two
// floats.
#if CORVANE_FILTERS_SSE2
struct FloatPair
{
    __m128 v;

    static FloatPair of (float a, float b) noexcept { return { _mm_unpacklo_ps (_mm_set_ss (a), _mm_set_ss (b)) }; }
    static FloatPair both (float x) noexcept { return { _mm_set1_ps (x) }; }
    float first() const noexcept { return _mm_cvtss_f32 (v); }
    float second() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }
    FloatPair swapped() const noexcept { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 2, 0, 1)) }; }

    friend FloatPair operator+ (FloatPair a, FloatPair b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend FloatPair operator- (FloatPair a, FloatPair b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend FloatPair operator* (FloatPair a, FloatPair b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend FloatPair operator/ (FloatPair a, FloatPair b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
    friend FloatPair operator- (FloatPair a) noexcept { return { _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)) }; }
};
#else
struct FloatPair
{
    float a, b;

    static FloatPair of (float x, float y) noexcept { return { x, y }; }
    static FloatPair both (float x) noexcept { return { x, x }; }
    float first() const noexcept { return a; }
    float second() const noexcept { return b; }
    FloatPair swapped() const noexcept { return { b, a }; }

    friend FloatPair operator+ (FloatPair x, FloatPair y) noexcept { return { x.a + y.a, x.b + y.b }; }
    friend FloatPair operator- (FloatPair x, FloatPair y) noexcept { return { x.a - y.a, x.b - y.b }; }
    friend FloatPair operator* (FloatPair x, FloatPair y) noexcept { return { x.a * y.a, x.b * y.b }; }
    friend FloatPair operator/ (FloatPair x, FloatPair y) noexcept { return { x.a / y.a, x.b / y.b }; }
    friend FloatPair operator- (FloatPair x) noexcept { return { -x.a, -x.b }; }
};
#endif

#if CORVANE_FILTERS_SSE2
struct DoublePair
{
    __m128d v;

    static DoublePair of (double a, double b) noexcept { return { _mm_setr_pd (a, b) }; }
    static DoublePair both (double x) noexcept { return { _mm_set1_pd (x) }; }
    double first() const noexcept { return _mm_cvtsd_f64 (v); }
    double second() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    // Each lane rounded to float, as a (float) cast of the scalar does.
    FloatPair toFloat() const noexcept { return { _mm_cvtpd_ps (v) }; }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
};
#else
struct DoublePair
{
    double a, b;

    static DoublePair of (double x, double y) noexcept { return { x, y }; }
    static DoublePair both (double x) noexcept { return { x, x }; }
    double first() const noexcept { return a; }
    double second() const noexcept { return b; }
    FloatPair toFloat() const noexcept { return FloatPair::of ((float) a, (float) b); }

    friend DoublePair operator+ (DoublePair x, DoublePair y) noexcept { return { x.a + y.a, x.b + y.b }; }
    friend DoublePair operator- (DoublePair x, DoublePair y) noexcept { return { x.a - y.a, x.b - y.b }; }
    friend DoublePair operator* (DoublePair x, DoublePair y) noexcept { return { x.a * y.a, x.b * y.b }; }
};
#endif

// One second-order section (biquadSample's arithmetic) on a pair that shares one design.
struct PairBiquad
{
    FloatPair b0, b1, b2, a1, a2;

    explicit PairBiquad (const float* k) noexcept
        : b0 (FloatPair::both (k[0])), b1 (FloatPair::both (k[1])), b2 (FloatPair::both (k[2])),
          a1 (FloatPair::both (k[3])), a2 (FloatPair::both (k[4]))
    {
    }

    FloatPair run (FloatPair x, FloatPair& z0, FloatPair& z1) const noexcept
    {
        const FloatPair y = (b0 * x) + z0;
        z0 = (b1 * x) - (a1 * y) + z1;
        z1 = (b2 * x) - (a2 * y);
        return y;
    }
};

// A pair of biquad states kept as two std::array<float, 2> (the scalar layout) between blocks.
inline void loadStates (const std::array<float, 2>& left, const std::array<float, 2>& right, FloatPair& z0, FloatPair& z1) noexcept
{
    z0 = FloatPair::of (left[0], right[0]);
    z1 = FloatPair::of (left[1], right[1]);
}

inline void storeStates (FloatPair z0, FloatPair z1, std::array<float, 2>& left, std::array<float, 2>& right) noexcept
{
    left = { z0.first(), z1.first() };
    right = { z0.second(), z1.second() };
}
} // namespace corvane
