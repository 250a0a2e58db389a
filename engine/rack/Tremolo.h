#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"

namespace corvane
{
// The tremolo: a sine LFO bent towards a square by the shape, the second channel's phase
// offset by up to half a cycle.
class Tremolo
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    // The LFO alone to this phase (radians, 0 at a reset).
    void setLfoPhase (double radians) noexcept { phase = radians; }
    void process (juce::AudioBuffer<float>& block, const FxSettings& fx, double bpm) noexcept;

private:
    double sampleRate = 44100.0;
    double phase = 0.0;
};
} // namespace corvane
