#include "engine/rack/Phaser.h"

#include "engine/dsp/DesignFrequency.h"
#include "engine/rack/Modulation.h"

namespace corvane
{
void Phaser::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    phaser.prepare (spec);
    reset();
}

void Phaser::reset()
{
    phaser.reset();
}

void Phaser::process (juce::AudioBuffer<float>& block, const FxSettings& fx, double bpm) noexcept
{
    if (! fx.fxPhaserOn)
        return;

    auto& p = phaser;
    p.setRate (frameworkRate (fx.fxPhaserSync, fx.fxPhaserDiv, fx.fxPhaserRate, bpm));
    p.setDepth (fx.fxPhaserDepth / 100.0f);
    p.setFeedback (fx.fxPhaserFeedback / 100.0f);
    p.setCentreFrequency (designFrequency (sampleRate, fx.fxPhaserFreq));
    p.setMix (fx.fxPhaserMix / 100.0f * 0.5f);
    phaser.process (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples());
}
} // namespace corvane
