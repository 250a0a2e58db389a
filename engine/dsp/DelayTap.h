#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define CORVANE_DELAY_SSE2 1
#else
#define CORVANE_DELAY_SSE2 0
#endif

namespace corvane
{
// floor of a clamped delay: it is never negative, so the conversion's truncation is the floor
// (and a single instruction, where std::floor without SSE4.1 is a dozen).
inline int wholeSamples (float clampedDelay) noexcept
{
    return (int) clampedDelay;
}

// One read of the framework's linearly interpolating delay line (juce::dsp::DelayLine with
// linear interpolation), for lines kept inline: written backwards, so the sample pushed k
// samples ago sits at position + k (modulo the size). The delay is clamped and split as the
// framework does, and the value is v1 + frac (v2 - v1), so a read is the framework's to the bit.
struct DelayTap
{
    // The delay clamped to the line and split into whole samples and a fraction, as the
    // framework splits it; a delay that holds over a block is split once.
    struct Split
    {
        int whole = 0;
        float frac = 0.0f;

        Split (float delaySamples, int lineSize) noexcept
        {
            const float delay = juce::jlimit (0.0f, (float) (lineSize - 1), delaySamples);
            whole = wholeSamples (delay);
            frac = delay - (float) whole;
        }

        Split (int wholePart, float fraction) noexcept : whole (wholePart), frac (fraction) {}
    };

    int index1 = 0, index2 = 0;
    float frac = 0.0f;

    DelayTap (int position, float delaySamples, int lineSize) noexcept
        : DelayTap (position, Split (delaySamples, lineSize), lineSize)
    {
    }

    // position is in [0, lineSize) and whole below lineSize, so the framework's modulo is at
    // most one subtraction.
    DelayTap (int position, Split split, int lineSize) noexcept
        : index1 (position + split.whole), index2 (index1 + 1), frac (split.frac)
    {
        if (index2 >= lineSize)
        {
            if (index1 >= lineSize)
                index1 -= lineSize;
            index2 -= lineSize;
        }
    }

    float read (const float* line) const noexcept { return line[index1] + frac * (line[index2] - line[index1]); }
};

// The same for the framework's third-order Lagrange interpolation: the delay split as the
// framework splits it for Lagrange (one sample of the whole part moved into the fraction) and
// its four-point formula as written there.
struct LagrangeTap
{
    int index[4] {};
    float frac = 0.0f;

    // The linear split, with one sample of the whole part moved into the fraction.
    struct Split : DelayTap::Split
    {
        Split (float delaySamples, int lineSize) noexcept : DelayTap::Split (delaySamples, lineSize)
        {
            if (whole >= 1)
            {
                frac++;
                whole--;
            }
        }

        Split (int wholePart, float fraction) noexcept : DelayTap::Split (wholePart, fraction) {}
    };

    LagrangeTap (int position, float delaySamples, int lineSize) noexcept
        : LagrangeTap (position, Split (delaySamples, lineSize), lineSize)
    {
    }

    LagrangeTap (int position, Split split, int lineSize) noexcept : frac (split.frac)
    {
        for (int k = 0; k < 4; ++k)
            index[k] = position + split.whole + k;
        if (index[3] >= lineSize)
        {
            if (index[3] < 2 * lineSize) // always, short of a delay at the very end of the line
                for (auto& i : index)
                    i = i >= lineSize ? i - lineSize : i;
            else
                for (auto& i : index)
                    i %= lineSize;
        }
    }

    float read (const float* line) const noexcept
    {
        const float d1 = frac - 1.f, d2 = frac - 2.f, d3 = frac - 3.f;
        const float c1 = -d1 * d2 * d3 / 6.f;
        const float c2 = d2 * d3 * 0.5f;
        const float c3 = -d1 * d3 * 0.5f;
        const float c4 = d1 * d2 / 6.f;
        return line[index[0]] * c1 + frac * (line[index[1]] * c2 + line[index[2]] * c3 + line[index[3]] * c4);
    }
};
// The splits of n delays into whole[] and frac[], as Tap::Split gives them one at a time (Tap
// is DelayTap or LagrangeTap); with SSE2 four at a time, each lane doing the scalar steps: the
// clamp as two comparisons in the same order, truncation, and for Lagrange the sample moved
// into the fraction where the whole part is 1 or more.
template <typename Tap>
inline void splitDelays (const float* delays, int n, int lineSize, int* whole, float* frac) noexcept
{
    int i = 0;
#if CORVANE_DELAY_SSE2
    const __m128 lowest = _mm_setzero_ps(), highest = _mm_set1_ps ((float) (lineSize - 1)), one = _mm_set1_ps (1.0f);
    for (; i + 4 <= n; i += 4)
    {
        // max (lo, d) is d < lo ? lo : d, and min (hi, u) is hi < u ? hi : u: jlimit's own tests.
        const __m128 d = _mm_min_ps (highest, _mm_max_ps (lowest, _mm_loadu_ps (delays + i)));
        __m128i w = _mm_cvttps_epi32 (d);
        __m128 f = _mm_sub_ps (d, _mm_cvtepi32_ps (w));
        if constexpr (std::is_same_v<Tap, LagrangeTap>)
        {
            const __m128i moved = _mm_cmpgt_epi32 (w, _mm_setzero_si128());
            const __m128 mask = _mm_castsi128_ps (moved);
            f = _mm_or_ps (_mm_and_ps (mask, _mm_add_ps (f, one)), _mm_andnot_ps (mask, f));
            w = _mm_add_epi32 (w, moved); // moved is -1 where the sample moves
        }
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (whole + i), w);
        _mm_storeu_ps (frac + i, f);
    }
#endif
    for (; i < n; ++i)
    {
        const typename Tap::Split split (delays[i], lineSize);
        whole[i] = split.whole;
        frac[i] = split.frac;
    }
}
} // namespace corvane
