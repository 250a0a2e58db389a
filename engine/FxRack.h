#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"

namespace corvane
{
// The optional extra effects: six inserts and the widener.
class FxRack
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Bitcrush, FX chorus, flanger, phaser, tremolo and doubler, each when switched on.
    void processInserts (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                         const FxSettings& fx, double bpm);

    // Acts only when the widener is on and two channels are in use.
    void processWidener (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                         const FxSettings& fx);
};
} // namespace corvane
