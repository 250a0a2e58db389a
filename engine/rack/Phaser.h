#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/dsp/ModulationEffects.h"

namespace corvane
{
// The phaser: the framework's phaser with rate (free or synced), depth, feedback, centre
// frequency and mix.
class Phaser
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // The LFO alone to this phase (radians, 0 at a reset).
    void setLfoPhase (double radians) noexcept { phaser.setLfoPhase (radians); }
    void process (juce::AudioBuffer<float>& block, const FxSettings& fx, double bpm) noexcept;

private:
    double sampleRate = 44100.0;
    ModulationPhaser phaser; // the framework's design and arithmetic, see ModulationEffects.h
};
} // namespace corvane
