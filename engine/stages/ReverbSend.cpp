#include "engine/stages/ReverbSend.h"

#include "engine/SpaceMath.h"
#include "engine/stages/FilterRun.h"

namespace corvane
{
void ReverbSend::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // Parameters first: preparing snaps the reverb's gain smoothers to them, so the first
    // block does not leak dry signal into the send.
    reverb.setParameters (SpaceMath::reverbParameters (ChainSettings {}));
    reverb.prepare (spec);
    preDelayLine.prepare ((int) sampleRate + 4);
    reset();
}

void ReverbSend::reset()
{
    reverb.reset();
    preDelayLine.reset();
}

void ReverbSend::process (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& work, const ChainSettings& s) noexcept
{
    if (! (s.revOn && s.revReturn > 0.01f))
        return;

    const int c = block.getNumChannels();
    const int n = block.getNumSamples();
    const float preDelayMs = SpaceMath::preDelayMs (s.revPreDelay, s.revSync, s.bpm);

    for (int ch = 0; ch < c; ++ch)
        work.copyFrom (ch, 0, block, ch, 0, n);
    preDelayLine.process (work.getArrayOfWritePointers(), c, n, SpaceMath::preDelaySamples (preDelayMs, sampleRate));

    reverb.setParameters (SpaceMath::reverbParameters (s));
    auto wet = blockOf (work, c, n);
    reverb.process (juce::dsp::ProcessContextReplacing<float> (wet));

    if (c == 2 && s.revWidth > 100.0f)
    {
        const float sideGain = s.revWidth / 100.0f;
        auto* left = work.getWritePointer (0);
        auto* right = work.getWritePointer (1);
        for (int i = 0; i < n; ++i)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            const float side = (left[i] - right[i]) * 0.5f * sideGain;
            left[i] = mid + side;
            right[i] = mid - side;
        }
    }

    const float returnGain = s.revReturn / 10.0f;
    for (int ch = 0; ch < c; ++ch)
        block.addFrom (ch, 0, work, ch, 0, n, returnGain);
}
} // namespace corvane
