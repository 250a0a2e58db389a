#include "engine/stages/Gain.h"

#include "engine/dsp/Decibels.h"

namespace corvane
{
void Gain::prepare (const juce::dsp::ProcessSpec& spec)
{
    gain.reset ((int) std::floor (0.05 * spec.sampleRate));
    gain.setCurrentAndTargetValue (1.0f);
}

void Gain::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    gain.setTargetValue (decibelsToGain (s.*decibels));
    const int n = block.getNumSamples();
    if (! gain.isSmoothing())
    {
        block.applyGain (0, n, gain.getTargetValue()); // nothing to do at unity
        return;
    }

    gain.applyGain (block.getArrayOfWritePointers(), block.getNumChannels(), n); // while it glides
}
} // namespace corvane
