#include "engine/stages/DeEsser.h"

#include "engine/dsp/WideKernels.h"

#include <cmath>

#include "engine/dsp/Decibels.h"
#include "engine/dsp/DesignFrequency.h"
#include "engine/dsp/FastMath.h"

namespace corvane
{
namespace
{
constexpr float crossoverHz = 5500.0f;
constexpr float minimumAmount = 0.5f;
constexpr float floorDb = -120.0f;
constexpr float cutPerDbOver = 0.75f; // 4:1
} // namespace

void DeEsser::prepare (const juce::dsp::ProcessSpec& spec)
{
    splitter.prepare (spec.sampleRate);
    splitter.setCutoffFrequency (designFrequency (spec.sampleRate, crossoverHz));
    envelope = 0.0f;
    attack = (float) std::exp (-1.0 / (0.001 * spec.sampleRate));
    release = (float) std::exp (-1.0 / (0.06 * spec.sampleRate));
}

void DeEsser::reset()
{
    splitter.reset();
    envelope = 0.0f;
}

void DeEsser::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    if (wideKernels())
        processWide (block, s);
    else
        processWith (block, s);
}

CORVANE_WIDE_BUILD void DeEsser::processWide (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    processWith (block, s);
}

void DeEsser::processWith (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    const float amount = s.deess;
    if (! (s.colorOn && s.deessOn) || amount < minimumAmount)
        return;

    const int c = block.getNumChannels();
    const int n = block.getNumSamples();
    const float threshold = -12.0f - 0.33f * amount;
    const float deepestCut = 6.0f + 0.14f * amount;
    const float onset = fastExp (threshold * nepersPerDecibel); // the threshold as a magnitude

    float* left = block.getWritePointer (0);
    float* right = c > 1 ? block.getWritePointer (1) : nullptr;

    // In stretches: both bands of a stretch at once (the crossover inline, both channels side
    // by side), the level and the gain target four samples a register, the envelope's recursion
    // sample by sample, and the gain back from dB four a register again. Four samples all at or
    // below the threshold (no cut, and the cut starts from 0 there) skip the logarithm; four
    // envelopes all within 1e-5 dB of 0 give a gain of 1 (1.2e-6 from exact) without the
    // exponential.
    constexpr int stretch = 64;
    float lowL[stretch], highL[stretch], lowR[stretch], highR[stretch];
    alignas (16) float work[stretch];
    for (int start = 0; start < n; start += stretch)
    {
        const int m = juce::jmin (stretch, n - start);
        float* l = left + start;
        float* r = right != nullptr ? right + start : nullptr;
        splitter.process (l, r, lowL, highL, lowR, highR, m);
        int i = 0;
#if CORVANE_MATH_SSE2
        const __m128 signBit = _mm_set1_ps (-0.0f), thresholdV = _mm_set1_ps (threshold), onsetV = _mm_set1_ps (onset);
        for (; i + 4 <= m; i += 4)
        {
            __m128 x = _mm_andnot_ps (signBit, _mm_loadu_ps (highL + i));
            if (r != nullptr)
                x = _mm_max_ps (x, _mm_andnot_ps (signBit, _mm_loadu_ps (highR + i)));
            if (_mm_movemask_ps (_mm_cmpgt_ps (x, onsetV)) == 0)
            {
                _mm_store_ps (work + i, _mm_setzero_ps());
                continue;
            }
            const __m128 level = _mm_max_ps (_mm_mul_ps (_mm_set1_ps (decibelsPerNeper), fastLog (x)), _mm_set1_ps (floorDb));
            const __m128 over = _mm_min_ps (_mm_mul_ps (_mm_sub_ps (thresholdV, level), _mm_set1_ps (cutPerDbOver)), _mm_setzero_ps());
            _mm_store_ps (work + i, _mm_max_ps (over, _mm_set1_ps (-deepestCut)));
        }
#endif
        for (; i < m; ++i)
        {
            const float x = r != nullptr ? juce::jmax (std::abs (highL[i]), std::abs (highR[i])) : std::abs (highL[i]);
            const float level = juce::jmax (floorDb, decibelsPerNeper * fastLog (x));
            work[i] = juce::jmax (level > threshold ? -(level - threshold) * cutPerDbOver : 0.0f, -deepestCut);
        }
        for (i = 0; i < m; ++i)
        {
            const float target = work[i];
            const float a = envelope > target ? attack : release;
            envelope = (1.0f - a) * target + a * envelope;
            work[i] = envelope;
        }
        i = 0;
#if CORVANE_MATH_SSE2
        for (; i + 4 <= m; i += 4)
        {
            const __m128 e = _mm_load_ps (work + i);
            if (_mm_movemask_ps (_mm_cmplt_ps (e, _mm_set1_ps (-1.0e-5f))) == 0)
            {
                _mm_store_ps (work + i, _mm_set1_ps (1.0f));
                continue;
            }
            _mm_store_ps (work + i, _mm_andnot_ps (_mm_cmple_ps (e, _mm_set1_ps (-100.0f)),
                                                   fastExp (_mm_mul_ps (e, _mm_set1_ps (nepersPerDecibel)))));
        }
#endif
        for (; i < m; ++i)
            work[i] = work[i] <= -100.0f ? 0.0f : fastExp (work[i] * nepersPerDecibel);

        for (i = 0; i < m; ++i)
            l[i] = work[i] * highL[i] + lowL[i];
        if (r != nullptr)
            for (i = 0; i < m; ++i)
                r[i] = work[i] * highR[i] + lowR[i];
    }
    splitter.snapToZero();
}
} // namespace corvane
