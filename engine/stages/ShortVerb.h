#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/dsp/FastReverb.h"
#include "engine/dsp/TailGate.h"

namespace corvane
{
// A small fixed room mixed in place, its wet level following the amount. Runs above an
// amount of 0.5 with the colour and its own switch on.
class ShortVerb
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // The tail gate as a new instance has it (an asleep reverb is already clear).
    void restartGate() noexcept { gate.reset(); }
    void process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;

private:
    FastReverb reverb;
    TailGate gate; // ends the tail in exact zeros once the input is silent
    int settlingSamples = 0;
    float appliedAmount = 0.0f; // what the reverb's parameters were last worked out from
};
} // namespace corvane
