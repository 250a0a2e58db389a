#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/dsp/FastReverb.h"
#include "engine/dsp/TailGate.h"
#include "engine/dsp/PreDelay.h"

namespace corvane
{
// The main reverb as a send: the block's signal, pre-delayed, through the reverb fully wet,
// widened by mid/side above a width of 100 %, and added back at the return level. Runs when
// switched on with a return above 0.01.
class ReverbSend
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // The tail gate as a new instance has it (an asleep reverb is already clear).
    void restartGate() noexcept { gate.reset(); }

    void process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;

private:
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> work; // the wet signal while the send runs
    FastReverb reverb;             // the framework's reverb network, without its per-sample overhead
    PreDelay preDelayLine;         // the framework delay line's arithmetic; at 0 ms the samples pass through
    TailGate gate;                 // ends the tail in exact zeros once the send is silent

    // The reverb's settings follow from three of the chain's (a logarithm among them), so they
    // are worked out again, and handed to the reverb, only when one of those moved.
    float settingsDecay = -1.0f, settingsWidth = -1.0f;
    int settingsType = -1;
    juce::Reverb::Parameters settings;
};
} // namespace corvane
