#include "engine/stages/Gain.h"

#include "engine/Decibels.h"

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
    gain.applyGain (block, block.getNumSamples());
}
} // namespace corvane
