#include "engine/stages/ReverbSend.h"

#include "engine/dsp/FilterKernels.h"
#include "engine/dsp/SpaceMath.h"
#include "engine/stages/FilterRun.h"

namespace corvane
{
void ReverbSend::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    work.setSize (2, (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize), false, false, true);
    // Parameters first: preparing snaps the reverb's gain smoothers to them, so the first
    // block does not leak dry signal into the send.
    reverb.setParameters (SpaceMath::reverbParameters (ChainSettings {}));
    settingsDecay = settingsWidth = -1.0f; // the first block sets its own
    settingsType = -1;
    reverb.prepare (spec);
    preDelayLine.prepare ((int) sampleRate + 4);
    gate.prepare (sampleRate);
    reset();
}

void ReverbSend::reset()
{
    reverb.reset();
    preDelayLine.reset();
    gate.reset();
}

void ReverbSend::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    if (! (s.revOn && s.revReturn > 0.01f))
        return;

    const int c = block.getNumChannels();
    const int n = block.getNumSamples();
    const float preDelayMs = SpaceMath::preDelayMs (s.revPreDelay, s.revSync, s.bpm);
    // A silent send adds nothing once the tail has ended.
    const bool silent = TailGate::isSilent (block.getArrayOfReadPointers(), c, n);
    if (silent && gate.isAsleep())
        return;
    gate.wake();

    const float preDelay = SpaceMath::preDelaySamples (preDelayMs, sampleRate);
    preDelayLine.process (block.getArrayOfReadPointers(), work.getArrayOfWritePointers(), c, n, preDelay);

    if (s.revDecay != settingsDecay || s.revType != settingsType || s.revWidth != settingsWidth)
    {
        settings = SpaceMath::reverbParameters (s);
        settingsDecay = s.revDecay;
        settingsType = s.revType;
        settingsWidth = s.revWidth;
        reverb.setParameters (settings);
    }
    auto wet = blockOf (work, c, n);
    reverb.process (juce::dsp::ProcessContextReplacing<float> (wet));

    const float returnGain = s.revReturn / 10.0f;
    const bool widen = c == 2 && s.revWidth > 100.0f;
    const float sideGain = s.revWidth / 100.0f;

    // With the send silent the block holds only what the send added. The gate waits out the
    // pre-delay and the network's own lines first.
    const int settling = (int) preDelay + (int) (0.1 * sampleRate);
    const auto watch = [&]() noexcept {
        float peak = 0.0f;
        if (silent)
            for (int ch = 0; ch < c; ++ch)
                peak = juce::jmax (peak, block.getMagnitude (ch, 0, n));
        if (gate.update (silent, peak, n, settling))
        {
            reverb.reset();
            preDelayLine.reset();
        }
    };
    auto widened = [sideGain] (float left, float right, float& outLeft, float& outRight) noexcept {
        const float mid = (left + right) * 0.5f;
        const float side = (left - right) * 0.5f * sideGain;
        outLeft = mid + side;
        outRight = mid - side;
    };

    // Widened and added to the block in one pass, as addFrom would add (d + s * gain); a block
    // flagged clear takes addFrom's own path, which copies instead.
    if (widen && ! block.hasBeenCleared())
    {
        const float* __restrict left = work.getReadPointer (0);
        const float* __restrict right = work.getReadPointer (1);
        float* __restrict outLeft = block.getWritePointer (0);
        float* __restrict outRight = block.getWritePointer (1);
        int i = 0;
#if CORVANE_FILTERS_SSE2
        // Four at a time with the same operations in the same order.
        const __m128 half = _mm_set1_ps (0.5f), side = _mm_set1_ps (sideGain), gain = _mm_set1_ps (returnGain);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
            const __m128 mid = _mm_mul_ps (_mm_add_ps (l, r), half);
            const __m128 sd = _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (l, r), half), side);
            _mm_storeu_ps (outLeft + i, _mm_add_ps (_mm_loadu_ps (outLeft + i), _mm_mul_ps (_mm_add_ps (mid, sd), gain)));
            _mm_storeu_ps (outRight + i, _mm_add_ps (_mm_loadu_ps (outRight + i), _mm_mul_ps (_mm_sub_ps (mid, sd), gain)));
        }
#endif
        for (; i < n; ++i)
        {
            float wideLeft, wideRight;
            widened (left[i], right[i], wideLeft, wideRight);
            outLeft[i] += wideLeft * returnGain;
            outRight[i] += wideRight * returnGain;
        }
        watch();
        return;
    }

    if (widen)
    {
        auto* left = work.getWritePointer (0);
        auto* right = work.getWritePointer (1);
        for (int i = 0; i < n; ++i)
            widened (left[i], right[i], left[i], right[i]);
    }

    for (int ch = 0; ch < c; ++ch)
        block.addFrom (ch, 0, work, ch, 0, n, returnGain);
    watch();
}
} // namespace corvane
