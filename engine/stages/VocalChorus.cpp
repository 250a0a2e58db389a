/*
 * Sets the chorus up once with a fixed rate, depth, delay and no feedback, then updates only its
 * mix for each block and runs it in place.
 */
#include "engine/stages/VocalChorus.h"

#include "engine/dsp/SpaceMath.h"

namespace corvane
{
void VocalChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    chorus.prepare (spec);
    chorus.setRate (0.8f);
    chorus.setDepth (0.25f);
    chorus.setCentreDelay (7.0f);
    chorus.setFeedback (0.0f);
    reset();
}

void VocalChorus::reset()
{
    chorus.reset();
}

void VocalChorus::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    // Returning here leaves the chorus's state as it was.
    if (! (s.colorOn && s.chorusOn && s.chorus > 0.5f))
        return;

    chorus.setMix (SpaceMath::vocalChorusMix (s.chorus));
    chorus.process (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples());
}
} // namespace corvane
