#include "engine/stages/VocalChorus.h"

#include "engine/SpaceMath.h"

namespace corvane
{
void VocalChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    chorus.prepare (spec);
    chorus.effect.setRate (0.8f);
    chorus.effect.setDepth (0.25f);
    chorus.effect.setCentreDelay (7.0f);
    chorus.effect.setFeedback (0.0f);
    reset();
}

void VocalChorus::reset()
{
    chorus.reset();
}

void VocalChorus::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    if (! (s.colorOn && s.chorusOn && s.chorus > 0.5f))
        return;

    chorus.effect.setMix (SpaceMath::vocalChorusMix (s.chorus));
    chorus.process (block);
}
} // namespace corvane
