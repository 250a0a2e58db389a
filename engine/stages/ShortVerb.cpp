#include "engine/stages/ShortVerb.h"

#include "engine/dsp/SpaceMath.h"
#include "engine/stages/FilterRun.h"

namespace corvane
{
void ShortVerb::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Parameters first: preparing snaps the reverb's gain smoothers to them, so the first
    // block does not fade the dry path in.
    reverb.setParameters (SpaceMath::shortVerbParameters (0.0f));
    appliedAmount = 0.0f;
    reverb.prepare (spec);
    gate.prepare (spec.sampleRate);
    settlingSamples = (int) (0.1 * spec.sampleRate); // longer than the network's longest line
}

void ShortVerb::reset()
{
    reverb.reset();
    gate.reset();
}

void ShortVerb::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    if (! (s.colorOn && s.shortVerbOn && s.shortVerb > 0.5f))
        return;

    const int c = block.getNumChannels();
    const int n = block.getNumSamples();
    // Silent in, silent out (the dry part of silence is silence): nothing to run.
    const bool silent = TailGate::isSilent (block.getArrayOfReadPointers(), c, n);
    if (silent && gate.isAsleep())
        return;
    gate.wake();

    if (s.shortVerb != appliedAmount)
    {
        reverb.setParameters (SpaceMath::shortVerbParameters (s.shortVerb));
        appliedAmount = s.shortVerb;
    }
    auto b = blockOf (block, c, n);
    reverb.process (juce::dsp::ProcessContextReplacing<float> (b));

    float peak = 0.0f;
    if (silent)
        for (int ch = 0; ch < c; ++ch)
            peak = juce::jmax (peak, block.getMagnitude (ch, 0, n));
    if (gate.update (silent, peak, n, settlingSamples))
        reverb.reset();
}
} // namespace corvane
