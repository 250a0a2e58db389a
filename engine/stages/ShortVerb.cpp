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
    reverb.prepare (spec);
}

void ShortVerb::reset()
{
    reverb.reset();
}

void ShortVerb::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    if (! (s.colorOn && s.shortVerbOn && s.shortVerb > 0.5f))
        return;

    reverb.setParameters (SpaceMath::shortVerbParameters (s.shortVerb));
    auto b = blockOf (block, block.getNumChannels(), block.getNumSamples());
    reverb.process (juce::dsp::ProcessContextReplacing<float> (b));
}
} // namespace corvane
