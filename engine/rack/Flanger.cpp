/*
 * Converts the rack's percentage settings to the ranges of the wrapped chorus and runs it in
 * place, leaving the block untouched when switched off.
 */
#include "engine/rack/Flanger.h"

#include "engine/rack/Modulation.h"

namespace corvane
{
void Flanger::prepare (const juce::dsp::ProcessSpec& spec)
{
    flanger.prepare (spec);
    flanger.setCentreDelay (2.0f);
    reset();
}

void Flanger::reset()
{
    flanger.reset();
}

void Flanger::process (juce::AudioBuffer<float>& block, const FxSettings& fx, double bpm) noexcept
{
    if (! fx.fxFlangerOn)
        return;

    auto& f = flanger;
    f.setRate (frameworkRate (fx.fxFlangerSync, fx.fxFlangerDiv, fx.fxFlangerRate, bpm));
    f.setDepth (fx.fxFlangerDepth / 100.0f);
    f.setFeedback (fx.fxFlangerFeedback / 100.0f);
    // Halved, so a setting of 100 asks for a mix of 0.5, not a fully wet signal.
    f.setMix (fx.fxFlangerMix / 100.0f * 0.5f);
    flanger.process (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples());
}
} // namespace corvane
