/*
 * Compresses the block in place, with one amount setting deciding threshold, ratio and makeup gain
 * together. The louder of the two channels sets the level, a soft-knee curve turns it into a gain
 * in dB, and an envelope smooths that gain before it is applied equally to both, which keeps the
 * stereo balance. The envelope carries over from block to block. prepare must come first, since
 * the smoothing factors depend on the sample rate.
 */
#include "engine/stages/Compressor.h"

#include "engine/dsp/WideKernels.h"

#include "engine/dsp/Decibels.h"

#include "engine/dsp/FastMath.h"

namespace corvane
{
void Compressor::prepare (const juce::dsp::ProcessSpec& spec)
{
    // One-pole factors for time constants of 4 ms and 120 ms. At 48 kHz the attack factor is about
    // 0.9948, so the envelope covers some 63% of a jump in 192 samples.
    attack = (float) std::exp (-1.0 / (0.004 * spec.sampleRate));
    release = (float) std::exp (-1.0 / (0.12 * spec.sampleRate));
    reset();
}

void Compressor::reset() noexcept
{
    envelope = 0.0f;
    blockReduction = 0.0f;
}

void Compressor::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    if (wideKernels())
        processWide (block, s);
    else
        processWith (block, s);
}

CORVANE_WIDE_BUILD void Compressor::processWide (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    processWith (block, s);
}

void Compressor::processWith (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    blockReduction = 0.0f;
    if (! (s.compOn && s.comp > 0.5f))
    {
        // Cleared so that compression starts again from no reduction, not from an old value.
        envelope = 0.0f;
        return;
    }

    if (s.comp != curveAmount) // the curve follows from the amount alone
    {
        const float t = s.comp / 100.0f;
        // At an amount of 50 the threshold is -15 dB, the ratio 3.75 and the makeup 4.4 dB. The
        // makeup is 40% of the 11 dB that the straight part of the curve would take off at 0 dB.
        threshold = -30.0f * t;
        ratio = 1.5f + 4.5f * t;
        makeup = (1.0f - 1.0f / ratio) * 30.0f * t * 0.4f;
        // The lower edge of the knee as a linear amplitude, so samples can be compared with it
        // without a logarithm. It must be renewed whenever the threshold is.
        kneeStart = fastExp ((threshold - 0.5f * knee) * nepersPerDecibel);
        curveAmount = s.comp;
    }

    // Negative for any ratio above 1, so the curve's gains are zero or below.
    const float slope = 1.0f / ratio - 1.0f;
    const float k = knee;
    const int n = block.getNumSamples();
    auto* left = block.getWritePointer (0);
    auto* right = block.getNumChannels() > 1 ? block.getWritePointer (1) : nullptr;
    float deepest = 0.0f;

    // In stretches: the level and the static gain curve four samples a register, the envelope's
    // recursion sample by sample, then the gain back from dB four a register again. Four samples
    // all below where the knee starts (the curve is 0 there and joins it smoothly) skip the
    // logarithm.
    constexpr int stretch = 64;
    // The aligned loads and stores below need this alignment, and groups of four from index 0 keep
    // to it. The audio pointers carry no such promise and use the unaligned forms.
    alignas (16) float curve[stretch];
    const float halfK = 0.5f * k, inv2K = 1.0f / (2.0f * k);
    for (int start = 0; start < n; start += stretch)
    {
        const int m = juce::jmin (stretch, n - start);
        float* l = left + start;
        float* r = right != nullptr ? right + start : nullptr;
        int i = 0;
#if CORVANE_MATH_SSE2
        const __m128 signBit = _mm_set1_ps (-0.0f), thresholdV = _mm_set1_ps (threshold), kV = _mm_set1_ps (k),
                     halfKV = _mm_set1_ps (halfK), slopeV = _mm_set1_ps (slope), inv2KV = _mm_set1_ps (inv2K);
        const __m128 kneeStartV = _mm_set1_ps (kneeStart);
        for (; i + 4 <= m; i += 4)
        {
            __m128 x = _mm_andnot_ps (signBit, _mm_loadu_ps (l + i));
            if (r != nullptr)
                x = _mm_max_ps (x, _mm_andnot_ps (signBit, _mm_loadu_ps (r + i)));
            if (_mm_movemask_ps (_mm_cmpgt_ps (x, kneeStartV)) == 0)
            {
                _mm_store_ps (curve + i, _mm_setzero_ps());
                continue;
            }
            // The floor bounds the level for silent samples, whose logarithm has no finite value.
            const __m128 level = _mm_max_ps (_mm_mul_ps (_mm_set1_ps (decibelsPerNeper), fastLog (x)), _mm_set1_ps (-120.0f));
            const __m128 o = _mm_sub_ps (level, thresholdV);
            const __m128 twoO = _mm_add_ps (o, o);
            const __m128 ok = _mm_add_ps (o, halfKV);
            const __m128 inKnee = _mm_cmpge_ps (kV, _mm_andnot_ps (signBit, twoO));
            const __m128 kneeGain = _mm_mul_ps (_mm_mul_ps (slopeV, _mm_mul_ps (ok, ok)), inv2KV);
            __m128 g = _mm_or_ps (_mm_and_ps (inKnee, kneeGain), _mm_andnot_ps (inKnee, _mm_mul_ps (slopeV, o)));
            // The line above gives lanes below the knee slope times a negative o, which would be a
            // boost; this clears them to 0.
            g = _mm_andnot_ps (_mm_cmplt_ps (twoO, _mm_sub_ps (_mm_setzero_ps(), kV)), g);
            _mm_store_ps (curve + i, g);
        }
#endif
        // Takes the one to three samples left over at the end of a block, or all of them in a
        // build without SSE2.
        for (; i < m; ++i)
        {
            float x = std::abs (l[i]);
            if (r != nullptr)
                x = juce::jmax (x, std::abs (r[i]));
            const float level = juce::jmax (-120.0f, decibelsPerNeper * fastLog (x));
            const float o = level - threshold;
            float g;
            if (2.0f * o < -k)
                g = 0.0f;
            else if (k >= 2.0f * std::abs (o))
                g = slope * (o + halfK) * (o + halfK) * inv2K;
            else
                g = slope * o;
            curve[i] = g;
        }

        for (i = 0; i < m; ++i)
        {
            const float g = curve[i];
            // Both values are in dB, zero or below, so an envelope above the target means more
            // reduction is wanted: attack. From 0 towards -6 dB, the first sample at 48 kHz
            // reaches about -0.031 dB.
            const float a = envelope > g ? attack : release;
            envelope = (1.0f - a) * g + a * envelope;
            // Taken before the makeup is added, so it records the reduction alone, as a positive
            // number of dB.
            deepest = juce::jmax (deepest, -envelope);
            curve[i] = envelope + makeup;
        }

        i = 0;
#if CORVANE_MATH_SSE2
        for (; i + 4 <= m; i += 4)
        {
            const __m128 e = _mm_load_ps (curve + i);
            // Gains of -100 dB or less become exactly zero; the scalar loop below keeps the same
            // rule.
            const __m128 factor = _mm_andnot_ps (_mm_cmple_ps (e, _mm_set1_ps (-100.0f)),
                                                 fastExp (_mm_mul_ps (e, _mm_set1_ps (nepersPerDecibel))));
            _mm_storeu_ps (l + i, _mm_mul_ps (_mm_loadu_ps (l + i), factor));
            if (r != nullptr)
                _mm_storeu_ps (r + i, _mm_mul_ps (_mm_loadu_ps (r + i), factor));
        }
#endif
        for (; i < m; ++i)
        {
            const float e = curve[i];
            const float factor = e <= -100.0f ? 0.0f : fastExp (e * nepersPerDecibel);
            l[i] *= factor;
            if (r != nullptr)
                r[i] *= factor;
        }
    }

    blockReduction = deepest;
}
} // namespace corvane
