#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/dsp/ModulationEffects.h"

namespace corvane
{
// The rack's chorus: the framework's chorus with rate (free or synced), depth, centre delay,
// feedback and mix.
class FxChorus
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // The LFO alone to this phase (radians, 0 at a reset).
    void setLfoPhase (double radians) noexcept { chorus.setLfoPhase (radians); }
    void process (juce::AudioBuffer<float>& block, const FxSettings& fx, double bpm) noexcept;

private:
    ModulationChorus chorus; // the framework's design and arithmetic, see ModulationEffects.h
};
} // namespace corvane
