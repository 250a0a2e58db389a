#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"

namespace corvane
{
// The single-knob compressor: one amount sets threshold, ratio and make-up together; a 6 dB
// soft knee, the channels linked, no look-ahead.
class Compressor
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;

    // Deepest gain reduction of the last block in dB, 0 or positive (0 when it did not run).
    float getBlockReduction() const noexcept { return blockReduction; }

private:
    // The kernel, and its AVX2 build (engine/dsp/WideKernels.h).
    void processWith (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;
    void processWide (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;
    float threshold = 0.0f;
    float ratio = 1.5f;
    float makeup = 0.0f;
    float kneeStart = 0.0f;    // the level where the knee starts, as a magnitude
    float curveAmount = -1.0f; // the amount the four above were worked out for
    const float knee = 6.0f;
    float attack = 0.0f;
    float release = 0.0f;
    float envelope = 0.0f; // dB, 0 or negative
    float blockReduction = 0.0f;
};
} // namespace corvane
