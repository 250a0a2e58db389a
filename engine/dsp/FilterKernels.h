#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define CORVANE_FILTERS_SSE2 1
#else
#define CORVANE_FILTERS_SSE2 0
#endif

namespace corvane
{
// One sample through a second-order section, as the framework IIR filter's processSample
// (transposed direct form II on the normalised coefficients b0 b1 b2 a1 a2; no snapping).
// Runs step (i) for i from `first` to n - 1, two a pass: in the short recursive kernels the
// loop's own work is a good part of one sample.
template <typename Step>
inline void twoAPass (int first, int n, Step&& step) noexcept
{
    int i = first;
    for (; i + 2 <= n; i += 2)
    {
        step (i);
        step (i + 1);
    }
    if (i < n)
        step (i);
}

inline float biquadSample (const float* k, std::array<float, 2>& z, float x) noexcept
{
    const float y = (k[0] * x) + z[0];
    z[0] = (k[1] * x) - (k[3] * y) + z[1];
    z[1] = (k[2] * x) - (k[4] * y);
    return y;
}

// Second-order sections in cascade over one or two channels, with the framework IIR filter's
// arithmetic operation for operation (transposed direct form II on the normalised
// coefficients, the states snapped to zero at the end of each block), so the output is the
// framework's to the bit. The channels run side by side in one SSE register, and every
// section of the cascade is worked per sample, so each sample is loaded and stored once.
template <size_t numSections>
class BiquadCascade
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // The designs are read at every block, so a set rewritten in place takes effect at the next.
    void setSection (size_t index, const Coefficients* set) noexcept
    {
        sections[index] = set;
        copied[index] = false;
    }

    void reset() noexcept
    {
        for (auto& s : state)
            s = {};
    }

    // Either pointer may be the only channel; right may be null.
    void process (float* left, float* right, int n) noexcept
    {
        refresh();

#if CORVANE_FILTERS_SSE2
        if constexpr (numSections == 4)
            if (right != nullptr && n >= 3)
            {
                runStaggered (left, right, n);
                return;
            }

        if (right != nullptr)
        {
            __m128 s1[numSections], s2[numSections], c[numSections][5];
            for (size_t k = 0; k < numSections; ++k)
            {
                s1[k] = _mm_load_ps (state[k][0].data());
                s2[k] = _mm_load_ps (state[k][1].data());
                for (size_t j = 0; j < 5; ++j)
                    c[k][j] = lanes[k][j]; // local: the stores through left and right could be the members
            }

            const auto sample = [&] (int i) {
                __m128 x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
                for (size_t k = 0; k < numSections; ++k)
                    x = step (c[k], x, s1[k], s2[k]);
                _mm_store_ss (left + i, x);
                _mm_store_ss (right + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
            };
            twoAPass (0, n, sample);

            for (size_t k = 0; k < numSections; ++k)
            {
                _mm_store_ps (state[k][0].data(), snap (s1[k]));
                _mm_store_ps (state[k][1].data(), snap (s2[k]));
            }
            return;
        }
#endif
        runChannel (left, n, 0);
        if (right != nullptr)
            runChannel (right, n, 1);
    }

    // This section, then `next` on its output, as process() on each in turn: with both
    // channels, staggered in one register (this one at sample t, next at t - 1).
    void processThen (BiquadCascade& next, float* left, float* right, int n) noexcept
    {
        static_assert (numSections == 1, "a pair of single sections");
#if CORVANE_FILTERS_SSE2
        if (right != nullptr && n > 0)
        {
            refresh();
            next.refresh();
            __m128 b[5];
            for (size_t j = 0; j < 5; ++j)
                b[j] = _mm_shuffle_ps (lanes[0][j], next.lanes[0][j], _MM_SHUFFLE (3, 2, 1, 0));
            __m128 s1 = _mm_movelh_ps (_mm_load_ps (state[0][0].data()), _mm_load_ps (next.state[0][0].data()));
            __m128 s2 = _mm_movelh_ps (_mm_load_ps (state[0][1].data()), _mm_load_ps (next.state[0][1].data()));

            const __m128 zero = _mm_setzero_ps();
            const auto input = [&] (int t) { return _mm_unpacklo_ps (_mm_load_ss (left + t), _mm_load_ss (right + t)); };
            const auto output = [&] (int t, __m128 y) {
                _mm_store_ss (left + t, _mm_movehl_ps (y, y));
                _mm_store_ss (right + t, _mm_shuffle_ps (y, y, _MM_SHUFFLE (3, 3, 3, 3)));
            };

            __m128 y = step (b, _mm_movelh_ps (input (0), zero), s1, s2, lowLanes());
            for (int t = 1; t < n; ++t)
            {
                y = step (b, _mm_movelh_ps (input (t), y), s1, s2);
                output (t - 1, y);
            }
            y = step (b, _mm_movelh_ps (zero, y), s1, s2, highLanes());
            output (n - 1, y);

            _mm_store_ps (state[0][0].data(), _mm_movelh_ps (snap (s1), zero));
            _mm_store_ps (next.state[0][0].data(), _mm_movehl_ps (zero, snap (s1)));
            _mm_store_ps (state[0][1].data(), _mm_movelh_ps (snap (s2), zero));
            _mm_store_ps (next.state[0][1].data(), _mm_movehl_ps (zero, snap (s2)));
            return;
        }
#endif
        process (left, right, n);
        next.process (left, right, n);
    }

private:
    static float snapped (float x) noexcept { return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f; }

    // Takes a copy of each design whose numbers changed since the last block (bit for bit),
    // so a block with unchanged designs only compares them.
    void refresh() noexcept
    {
        for (size_t k = 0; k < numSections; ++k)
        {
            const float* c = sections[k]->getRawCoefficients();
            if (copied[k] && std::memcmp (c, design[k].data(), sizeof (design[k])) == 0)
                continue;
            std::memcpy (design[k].data(), c, sizeof (design[k]));
            copied[k] = true;
#if CORVANE_FILTERS_SSE2
            for (size_t j = 0; j < 5; ++j)
                lanes[k][j] = _mm_set1_ps (c[j]);
            if constexpr (numSections % 2 == 0)
            {
                // The pair's register: this section in its half, the other one's numbers kept.
                auto& pair = pairs[k / 2];
                for (size_t j = 0; j < 5; ++j)
                    pair[j] = (k % 2 == 0) ? _mm_shuffle_ps (lanes[k][j], pair[j], _MM_SHUFFLE (3, 2, 1, 0))
                                           : _mm_shuffle_ps (pair[j], lanes[k][j], _MM_SHUFFLE (3, 2, 1, 0));
            }
#endif
        }
    }

#if CORVANE_FILTERS_SSE2
    // One step of the sections in the lanes of one register, each lane the scalar arithmetic.
    static __m128 step (const __m128 (&b)[5], __m128 x, __m128& s1, __m128& s2) noexcept
    {
        const __m128 y = _mm_add_ps (_mm_mul_ps (x, b[0]), s1);
        s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (x, b[1]), _mm_mul_ps (y, b[3])), s2);
        s2 = _mm_sub_ps (_mm_mul_ps (x, b[2]), _mm_mul_ps (y, b[4]));
        return y;
    }

    // The same, moving the states only in the lanes of `active`.
    static __m128 step (const __m128 (&b)[5], __m128 x, __m128& s1, __m128& s2, __m128 active) noexcept
    {
        const __m128 old1 = s1, old2 = s2;
        const __m128 y = step (b, x, s1, s2);
        s1 = _mm_or_ps (_mm_and_ps (active, s1), _mm_andnot_ps (active, old1));
        s2 = _mm_or_ps (_mm_and_ps (active, s2), _mm_andnot_ps (active, old2));
        return y;
    }

    // Four sections over two channels in two registers, staggered: at step t the lanes of
    // register 0 hold section 0 at sample t and section 1 at t - 1 (both channels each),
    // register 1 sections 2 and 3 at t - 2 and t - 3. Every section still sees its samples
    // in order, each through the same operations as alone, and the registers are full. The
    // first and last three steps leave the lanes of sections without a sample as they are.
    void runStaggered (float* left, float* right, int n) noexcept
    {
        // Local copies: the stores through the channel pointers could otherwise be the members.
        __m128 b0[5], b1[5];
        for (size_t j = 0; j < 5; ++j)
        {
            b0[j] = pairs[0][j];
            b1[j] = pairs[1][j];
        }
        const __m128 low = lowLanes(), high = highLanes();
        const __m128 zero = _mm_setzero_ps();

        __m128 s10 = _mm_movelh_ps (_mm_load_ps (state[0][0].data()), _mm_load_ps (state[1][0].data()));
        __m128 s20 = _mm_movelh_ps (_mm_load_ps (state[0][1].data()), _mm_load_ps (state[1][1].data()));
        __m128 s11 = _mm_movelh_ps (_mm_load_ps (state[2][0].data()), _mm_load_ps (state[3][0].data()));
        __m128 s21 = _mm_movelh_ps (_mm_load_ps (state[2][1].data()), _mm_load_ps (state[3][1].data()));

        const auto input = [&] (int t) { return _mm_unpacklo_ps (_mm_load_ss (left + t), _mm_load_ss (right + t)); };
        // Section 1's output into section 2, section 2's into section 3.
        const auto between = [] (__m128 y0, __m128 y1) { return _mm_shuffle_ps (y0, y1, _MM_SHUFFLE (1, 0, 3, 2)); };
        const auto output = [&] (int t, __m128 y1) {
            _mm_store_ss (left + t, _mm_movehl_ps (y1, y1));
            _mm_store_ss (right + t, _mm_shuffle_ps (y1, y1, _MM_SHUFFLE (3, 3, 3, 3)));
        };

        __m128 y0 = zero, y1 = zero;
        y0 = step (b0, _mm_movelh_ps (input (0), y0), s10, s20, low);
        y0 = step (b0, _mm_movelh_ps (input (1), y0), s10, s20);
        y1 = step (b1, between (y0, y1), s11, s21, low);
        y0 = step (b0, _mm_movelh_ps (input (2), y0), s10, s20);

        const auto full = [&] (int t) {
            y1 = step (b1, between (y0, y1), s11, s21);
            y0 = step (b0, _mm_movelh_ps (input (t), y0), s10, s20);
            output (t - 3, y1);
        };
        int t = 3;
        for (; t + 2 <= n; t += 2) // two a pass, as the side-by-side loop
        {
            full (t);
            full (t + 1);
        }
        if (t < n)
            full (t);

        y1 = step (b1, between (y0, y1), s11, s21);
        y0 = step (b0, _mm_movelh_ps (zero, y0), s10, s20, high);
        output (n - 3, y1);
        y1 = step (b1, between (y0, y1), s11, s21);
        output (n - 2, y1);
        y1 = step (b1, between (y0, y1), s11, s21, high);
        output (n - 1, y1);

        _mm_store_ps (state[0][0].data(), _mm_movelh_ps (snap (s10), zero));
        _mm_store_ps (state[1][0].data(), _mm_movehl_ps (zero, snap (s10)));
        _mm_store_ps (state[0][1].data(), _mm_movelh_ps (snap (s20), zero));
        _mm_store_ps (state[1][1].data(), _mm_movehl_ps (zero, snap (s20)));
        _mm_store_ps (state[2][0].data(), _mm_movelh_ps (snap (s11), zero));
        _mm_store_ps (state[3][0].data(), _mm_movehl_ps (zero, snap (s11)));
        _mm_store_ps (state[2][1].data(), _mm_movelh_ps (snap (s21), zero));
        _mm_store_ps (state[3][1].data(), _mm_movehl_ps (zero, snap (s21)));
    }

    static __m128 lowLanes() noexcept { return _mm_castsi128_ps (_mm_set_epi32 (0, 0, -1, -1)); }
    static __m128 highLanes() noexcept { return _mm_castsi128_ps (_mm_set_epi32 (-1, -1, 0, 0)); }

    // snapped() on every lane: x where x < -1e-8 or x > 1e-8, else +0 (also for NaN).
    static __m128 snap (__m128 v) noexcept
    {
        const __m128 below = _mm_set1_ps (-1.0e-8f), above = _mm_set1_ps (1.0e-8f);
        return _mm_and_ps (v, _mm_or_ps (_mm_cmplt_ps (v, below), _mm_cmpgt_ps (v, above)));
    }
#endif

    void runChannel (float* data, int n, size_t ch) noexcept
    {
        float s1[numSections], s2[numSections];
        for (size_t k = 0; k < numSections; ++k)
        {
            s1[k] = state[k][0][ch];
            s2[k] = state[k][1][ch];
        }
        for (int i = 0; i < n; ++i)
        {
            float x = data[i];
            for (size_t k = 0; k < numSections; ++k)
            {
                const auto& c = design[k];
                const float y = (x * c[0]) + s1[k];
                s1[k] = (x * c[1]) - (y * c[3]) + s2[k];
                s2[k] = (x * c[2]) - (y * c[4]);
                x = y;
            }
            data[i] = x;
        }
        for (size_t k = 0; k < numSections; ++k)
        {
            state[k][0][ch] = snapped (s1[k]);
            state[k][1][ch] = snapped (s2[k]);
        }
    }

    std::array<const Coefficients*, numSections> sections {};
    std::array<std::array<float, 5>, numSections> design {}; // the copy the block runs on
    std::array<bool, numSections> copied {};
#if CORVANE_FILTERS_SSE2
    __m128 lanes[numSections][5] {};           // each number of the copy in every lane
    __m128 pairs[(numSections + 1) / 2][5] {}; // sections 2p and 2p + 1: each number in two lanes
#endif
    // [section][s1, s2][channel], four lanes so the SSE loop loads and stores whole registers.
    alignas (16) std::array<std::array<std::array<float, 4>, 2>, numSections> state {};
};

// The framework's Linkwitz-Riley crossover (two cascaded state-variable sections per band,
// the high band as all-pass minus low), low and high outputs per sample, with the
// framework's arithmetic, for two channels side by side.
class StereoCrossover
{
public:
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        update();
        reset();
    }

    void setCutoffFrequency (float hz) noexcept
    {
        cutoff = hz;
        update();
    }

    void reset() noexcept
    {
        for (auto& s : state)
            s = {};
    }

    // Clears states at the bottom of the float range. There, with denormals flushed, a product
    // that falls to zero leaves a state standing instead of decaying, and silence in would
    // never give silence out.
    void snapToZero() noexcept
    {
        for (auto& s : state)
            for (auto& v : s)
                if (std::abs (v) < 1.0e-30f)
                    v = 0.0f;
    }

    // low and high may not alias the input; right, lowRight and highRight may be null (mono).
    void process (const float* left, const float* right, float* lowLeft, float* highLeft, float* lowRight,
                  float* highRight, int n) noexcept
    {
        const float gR2 = r2 + g;
#if CORVANE_FILTERS_SSE2
        if (right != nullptr && n > 0)
        {
            // The two sections staggered in one register: at step t lanes 0 and 1 hold the first
            // section at sample t (both channels), lanes 2 and 3 the second at t - 1, so each
            // section sees its samples in order through the same operations as alone. The first
            // and the last step leave the lanes of the section without a sample as they are.
            const __m128 vg = _mm_set1_ps (g), vh = _mm_set1_ps (h), vR2 = _mm_set1_ps (r2), vgR2 = _mm_set1_ps (gR2);
            const __m128 first = _mm_castsi128_ps (_mm_set_epi32 (0, 0, -1, -1));
            const __m128 second = _mm_castsi128_ps (_mm_set_epi32 (-1, -1, 0, 0));
            __m128 s1 = _mm_setr_ps (state[0][0], state[1][0], state[0][2], state[1][2]);
            __m128 s2 = _mm_setr_ps (state[0][1], state[1][1], state[0][3], state[1][3]);
            __m128 yL = _mm_setzero_ps();
            __m128 upper = _mm_setzero_ps(); // yL - r2 yB + yH of the first section, the last step

            // One step on input x; returns the second section's yL (lanes 2, 3) moved to lanes
            // 0, 1, with the high band of that sample in `high`.
            const auto step = [&] (__m128 x, __m128& high) {
                const __m128 yH = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (vgR2, s1)), s2), vh);
                const __m128 gyH = _mm_mul_ps (vg, yH);
                const __m128 yB = _mm_add_ps (gyH, s1);
                s1 = _mm_add_ps (gyH, yB);
                const __m128 gyB = _mm_mul_ps (vg, yB);
                yL = _mm_add_ps (gyB, s2);
                s2 = _mm_add_ps (gyB, yL);
                const __m128 low = _mm_movehl_ps (yL, yL);
                high = _mm_sub_ps (upper, low);
                upper = _mm_add_ps (_mm_sub_ps (yL, _mm_mul_ps (vR2, yB)), yH);
                return low;
            };
            const auto keep = [] (__m128 active, __m128 now, __m128 before) {
                return _mm_or_ps (_mm_and_ps (active, now), _mm_andnot_ps (active, before));
            };
            const auto store = [] (float* l, float* r, __m128 v) {
                _mm_store_ss (l, v);
                _mm_store_ss (r, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
            };
            const auto input = [&] (int i) {
                return _mm_movelh_ps (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)), yL);
            };

            __m128 high, before1 = s1, before2 = s2;
            step (input (0), high);
            s1 = keep (first, s1, before1);
            s2 = keep (first, s2, before2);

            const auto full = [&] (int i) {
                const __m128 low = step (input (i), high);
                store (lowLeft + i - 1, lowRight + i - 1, low);
                store (highLeft + i - 1, highRight + i - 1, high);
            };
            twoAPass (1, n, full);

            before1 = s1;
            before2 = s2;
            const __m128 low = step (_mm_movelh_ps (_mm_setzero_ps(), yL), high);
            s1 = keep (second, s1, before1);
            s2 = keep (second, s2, before2);
            store (lowLeft + n - 1, lowRight + n - 1, low);
            store (highLeft + n - 1, highRight + n - 1, high);

            alignas (16) float v[2][4];
            _mm_store_ps (v[0], s1);
            _mm_store_ps (v[1], s2);
            for (size_t ch = 0; ch < 2; ++ch)
            {
                state[ch][0] = v[0][ch];
                state[ch][1] = v[1][ch];
                state[ch][2] = v[0][ch + 2];
                state[ch][3] = v[1][ch + 2];
            }
            return;
        }
#endif
        runChannel (left, lowLeft, highLeft, n, 0, gR2);
        if (right != nullptr)
            runChannel (right, lowRight, highRight, n, 1, gR2);
    }

private:
    void update() noexcept
    {
        g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
        r2 = (float) std::sqrt (2.0);
        h = (float) (1.0 / (1.0 + r2 * g + g * g));
    }

    void runChannel (const float* in, float* low, float* high, int n, size_t ch, float gR2) noexcept
    {
        auto& s = state[ch];
        for (int i = 0; i < n; ++i)
        {
            const float yH = (in[i] - gR2 * s[0] - s[1]) * h;
            const float yB = g * yH + s[0];
            s[0] = g * yH + yB;
            const float yL = g * yB + s[1];
            s[1] = g * yB + yL;
            const float yH2 = (yL - gR2 * s[2] - s[3]) * h;
            const float yB2 = g * yH2 + s[2];
            s[2] = g * yH2 + yB2;
            const float yL2 = g * yB2 + s[3];
            s[3] = g * yB2 + yL2;
            low[i] = yL2;
            high[i] = yL - r2 * yB + yH - yL2;
        }
    }

    double sampleRate = 44100.0;
    float cutoff = 2000.0f;
    float g = 0.0f, r2 = 0.0f, h = 0.0f;
    std::array<std::array<float, 4>, 2> state {};
};
} // namespace corvane
