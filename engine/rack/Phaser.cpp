/*
 * Drives a ModulationPhaser over the block in place, with rate, depth, feedback, centre frequency
 * and mix set anew for each block. prepare keeps the sample rate as well as readying the phaser,
 * because process needs it to work out the centre frequency. An effect that is off leaves the
 * block and the phaser's state as they were.
 */
#include "engine/rack/Phaser.h"

#include "engine/dsp/DesignFrequency.h"
#include "engine/rack/Modulation.h"

namespace corvane
{
// A preset gives a division as an index into the choice list, written as a float, so 5.0f picks
// entry 5.
const CardDescription& Phaser::card()
{
    // clang-format off
    static const CardDescription description {
        "PHASER", CardArt::phaseWave, CardAccent::cyan, "fxPhaserOn", "fxPhaserSync", "fxPhaserRate", "fxPhaserDiv",
        { { "fxPhaserRate", "RATE" }, { "fxPhaserDiv", "DIV" },
            { "fxPhaserDepth", "DEPTH" }, { "fxPhaserFeedback", "FB" },
            { "fxPhaserFreq", "FREQ" }, { "fxPhaserMix", "MIX" } },
        {
            { "Slow Swirl", { { "fxPhaserRate", 0.2f }, { "fxPhaserDepth", 70.0f }, { "fxPhaserFeedback", 50.0f }, { "fxPhaserFreq", 800.0f }, { "fxPhaserMix", 45.0f } } },
            { "Psych 1/8", { { "fxPhaserSync", 1.0f }, { "fxPhaserDiv", 5.0f }, { "fxPhaserDepth", 80.0f }, { "fxPhaserFeedback", 70.0f }, { "fxPhaserFreq", 1200.0f }, { "fxPhaserMix", 50.0f } } },
            { "Subtle", { { "fxPhaserRate", 0.4f }, { "fxPhaserDepth", 40.0f }, { "fxPhaserFeedback", 30.0f }, { "fxPhaserFreq", 1000.0f }, { "fxPhaserMix", 25.0f } } },
        },
    };
    // clang-format on
    return description;
}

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

void Phaser::process (juce::AudioBuffer<float>& block, const PhaserSettings& fx, double bpm) noexcept
{
    if (! isOn (fx))
        return;

    auto& p = phaser;
    p.setRate (frameworkRate (fx.fxPhaserSync, fx.fxPhaserDiv, fx.fxPhaserRate, bpm));
    p.setDepth (fx.fxPhaserDepth / 100.0f);
    p.setFeedback (fx.fxPhaserFeedback / 100.0f);
    // Depends on the rate stored by prepare; before that call it would be worked out for the
    // initial 44100 Hz.
    p.setCentreFrequency (designFrequency (sampleRate, fx.fxPhaserFreq));
    p.setMix (fx.fxPhaserMix / 100.0f * 0.5f);
    phaser.process (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples());
}
} // namespace corvane
