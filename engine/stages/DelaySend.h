#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

#include "engine/ChainSettings.h"

namespace corvane
{
// The tempo-synced delay as a send: feedback through a band-pass, optionally ping-pong, and
// a lo-fi mode with narrower filters, a soft clip and a slow wobble of the time. Runs when
// switched on with a return above 0.01.
class DelaySend
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Reads its input from `send` (the chain's copy taken before the returns) and adds its
    // return into the block.
    void process (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& send, const ChainSettings& s) noexcept;

private:
    void setFilters (bool lofi) noexcept;

    using LinearDelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    double sampleRate = 44100.0;
    LinearDelayLine delayLine;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTime;
    std::array<juce::dsp::IIR::Filter<float>, 4> filters; // low-pass L, R, high-pass L, R
    int lofiCache = -1;                                   // -1: no filters built yet
    bool started = false;
    double wowPhase = 0.0;
};
} // namespace corvane
