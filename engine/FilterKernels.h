#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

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
    void setSection (size_t index, const Coefficients* set) noexcept { sections[index] = set; }

    void reset() noexcept
    {
        for (auto& s : state)
            s = {};
    }

    // Either pointer may be the only channel; right may be null.
    void process (float* left, float* right, int n) noexcept
    {
        float c[numSections][5];
        for (size_t k = 0; k < numSections; ++k)
            for (size_t j = 0; j < 5; ++j)
                c[k][j] = sections[k]->getRawCoefficients()[j];

#if CORVANE_FILTERS_SSE2
        if (right != nullptr)
        {
            __m128 b0[numSections], b1[numSections], b2[numSections], a1[numSections], a2[numSections];
            __m128 s1[numSections], s2[numSections];
            for (size_t k = 0; k < numSections; ++k)
            {
                b0[k] = _mm_set1_ps (c[k][0]);
                b1[k] = _mm_set1_ps (c[k][1]);
                b2[k] = _mm_set1_ps (c[k][2]);
                a1[k] = _mm_set1_ps (c[k][3]);
                a2[k] = _mm_set1_ps (c[k][4]);
                s1[k] = _mm_setr_ps (state[k][0][0], state[k][1][0], 0.0f, 0.0f);
                s2[k] = _mm_setr_ps (state[k][0][1], state[k][1][1], 0.0f, 0.0f);
            }

            for (int i = 0; i < n; ++i)
            {
                __m128 x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
                for (size_t k = 0; k < numSections; ++k)
                {
                    const __m128 y = _mm_add_ps (_mm_mul_ps (x, b0[k]), s1[k]);
                    s1[k] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (x, b1[k]), _mm_mul_ps (y, a1[k])), s2[k]);
                    s2[k] = _mm_sub_ps (_mm_mul_ps (x, b2[k]), _mm_mul_ps (y, a2[k]));
                    x = y;
                }
                _mm_store_ss (left + i, x);
                _mm_store_ss (right + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
            }

            for (size_t k = 0; k < numSections; ++k)
            {
                alignas (16) float v1[4], v2[4];
                _mm_store_ps (v1, s1[k]);
                _mm_store_ps (v2, s2[k]);
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    state[k][ch][0] = snapped (v1[ch]);
                    state[k][ch][1] = snapped (v2[ch]);
                }
            }
            return;
        }
#endif
        runChannel (c, left, n, 0);
        if (right != nullptr)
            runChannel (c, right, n, 1);
    }

private:
    static float snapped (float x) noexcept { return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f; }

    void runChannel (const float (&c)[numSections][5], float* data, int n, size_t ch) noexcept
    {
        float s1[numSections], s2[numSections];
        for (size_t k = 0; k < numSections; ++k)
        {
            s1[k] = state[k][ch][0];
            s2[k] = state[k][ch][1];
        }
        for (int i = 0; i < n; ++i)
        {
            float x = data[i];
            for (size_t k = 0; k < numSections; ++k)
            {
                const float y = (x * c[k][0]) + s1[k];
                s1[k] = (x * c[k][1]) - (y * c[k][3]) + s2[k];
                s2[k] = (x * c[k][2]) - (y * c[k][4]);
                x = y;
            }
            data[i] = x;
        }
        for (size_t k = 0; k < numSections; ++k)
        {
            state[k][ch][0] = snapped (s1[k]);
            state[k][ch][1] = snapped (s2[k]);
        }
    }

    std::array<const Coefficients*, numSections> sections {};
    std::array<std::array<std::array<float, 2>, 2>, numSections> state {}; // [section][channel][s1, s2]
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

    // low and high may not alias the input; right, lowRight and highRight may be null (mono).
    void process (const float* left, const float* right, float* lowLeft, float* highLeft, float* lowRight,
                  float* highRight, int n) noexcept
    {
        const float gR2 = r2 + g;
#if CORVANE_FILTERS_SSE2
        if (right != nullptr)
        {
            const __m128 vg = _mm_set1_ps (g), vh = _mm_set1_ps (h), vR2 = _mm_set1_ps (r2), vgR2 = _mm_set1_ps (gR2);
            __m128 s1 = _mm_setr_ps (state[0][0], state[1][0], 0.0f, 0.0f);
            __m128 s2 = _mm_setr_ps (state[0][1], state[1][1], 0.0f, 0.0f);
            __m128 s3 = _mm_setr_ps (state[0][2], state[1][2], 0.0f, 0.0f);
            __m128 s4 = _mm_setr_ps (state[0][3], state[1][3], 0.0f, 0.0f);
            for (int i = 0; i < n; ++i)
            {
                const __m128 x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
                const __m128 yH = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (vgR2, s1)), s2), vh);
                const __m128 yB = _mm_add_ps (_mm_mul_ps (vg, yH), s1);
                s1 = _mm_add_ps (_mm_mul_ps (vg, yH), yB);
                const __m128 yL = _mm_add_ps (_mm_mul_ps (vg, yB), s2);
                s2 = _mm_add_ps (_mm_mul_ps (vg, yB), yL);
                const __m128 yH2 = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (yL, _mm_mul_ps (vgR2, s3)), s4), vh);
                const __m128 yB2 = _mm_add_ps (_mm_mul_ps (vg, yH2), s3);
                s3 = _mm_add_ps (_mm_mul_ps (vg, yH2), yB2);
                const __m128 yL2 = _mm_add_ps (_mm_mul_ps (vg, yB2), s4);
                s4 = _mm_add_ps (_mm_mul_ps (vg, yB2), yL2);
                const __m128 high = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (yL, _mm_mul_ps (vR2, yB)), yH), yL2);
                _mm_store_ss (lowLeft + i, yL2);
                _mm_store_ss (lowRight + i, _mm_shuffle_ps (yL2, yL2, _MM_SHUFFLE (1, 1, 1, 1)));
                _mm_store_ss (highLeft + i, high);
                _mm_store_ss (highRight + i, _mm_shuffle_ps (high, high, _MM_SHUFFLE (1, 1, 1, 1)));
            }
            alignas (16) float v[4][4];
            _mm_store_ps (v[0], s1);
            _mm_store_ps (v[1], s2);
            _mm_store_ps (v[2], s3);
            _mm_store_ps (v[3], s4);
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t k = 0; k < 4; ++k)
                    state[ch][k] = v[k][ch];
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
