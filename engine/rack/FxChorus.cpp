/*
 * Passes the rack's chorus settings to the wrapped effect ahead of each processed block, then runs
 * it in place; when off, it returns before touching either.
 */
#include "engine/rack/FxChorus.h"

#include "engine/rack/Modulation.h"

namespace corvane
{
void FxChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    chorus.prepare (spec);
    reset();
}

void FxChorus::reset()
{
    chorus.reset();
}

void FxChorus::process (juce::AudioBuffer<float>& block, const FxSettings& fx, double bpm) noexcept
{
    if (! fx.fxChorusOn)
        return;

    auto& c = chorus;
    c.setRate (frameworkRate (fx.fxChorusSync, fx.fxChorusDiv, fx.fxChorusRate, bpm));
    c.setDepth (fx.fxChorusDepth / 100.0f);
    // Held to 1 to 100 ms, so a setting of 0 runs at 1.
    c.setCentreDelay (juce::jlimit (1.0f, 100.0f, fx.fxChorusDelay));
    c.setFeedback (fx.fxChorusFeedback / 100.0f);
    c.setMix (fx.fxChorusMix / 100.0f * 0.5f);
    chorus.process (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples());
}
} // namespace corvane
