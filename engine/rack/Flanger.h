#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/dsp/ModulationEffects.h"

namespace corvane
{
// The flanger: the framework's chorus at a fixed 2 ms centre delay, with rate (free or
// synced), depth, feedback and mix.
class Flanger
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // The LFO alone to this phase (radians, 0 at a reset).
    void setLfoPhase (double radians) noexcept { flanger.setLfoPhase (radians); }
    void process (juce::AudioBuffer<float>& block, const FxSettings& fx, double bpm) noexcept;

private:
    ModulationChorus flanger; // the framework's design and arithmetic, see ModulationEffects.h
};
} // namespace corvane
