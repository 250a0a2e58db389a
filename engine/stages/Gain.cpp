/*
 * Scales a block by one dB setting: a changed setting gives the ramp a new target, then the block
 * takes either one constant factor or the glide.
 */
#include "engine/stages/Gain.h"

#include "engine/dsp/Decibels.h"

namespace corvane
{
void Gain::prepare (const juce::dsp::ProcessSpec& spec)
{
    // At 48 kHz the ramp is 2400 samples.
    gain.reset ((int) std::floor (0.05 * spec.sampleRate));
    gain.setCurrentAndTargetValue (1.0f);
    targetDb = 0.0f;
}

void Gain::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    if (const float dB = s.*decibels; dB != targetDb)
    {
        gain.setTargetValue (decibelsToGain (dB));
        targetDb = dB;
    }
    const int n = block.getNumSamples();
    if (! gain.isSmoothing())
    {
        // A settled gain of exactly 1 leaves the samples untouched.
        if (const float g = gain.getTargetValue(); g != 1.0f)
            block.applyGain (0, n, g);
        return;
    }

    gain.applyGain (block.getArrayOfWritePointers(), block.getNumChannels(), n); // while it glides
}
} // namespace corvane
