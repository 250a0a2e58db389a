#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/dsp/FilterKernels.h"

namespace corvane
{
// Compresses only the band above the 5500 Hz crossover, linked across the channels. Part of
// the colour section: it runs when both the colour and its own switch are on.
class DeEsser
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Below an amount of 0.5, or switched off, the block is left alone and no state moves.
    void process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;

    float getEnvelope() const noexcept { return envelope; }

private:
    // The kernel, and its AVX2 build (engine/dsp/WideKernels.h).
    void processWith (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;
    void processWide (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;
    StereoCrossover splitter;
    float envelope = 0.0f; // dB, 0 or negative
    float attack = 0.0f;
    float release = 0.0f;
};
} // namespace corvane
