#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

#include "engine/ChainSettings.h"
#include "engine/dsp/FilterKernels.h"

namespace corvane
{
// The low cut (high-pass) and high cut (low-pass), each off at its end of the range. While
// off a filter is neither run nor reset, so it resumes with its old state.
class Cuts
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;

private:
    double sampleRate = 44100.0;
    juce::dsp::IIR::Coefficients<float>::Ptr lowSet, highSet; // each shared by both channels
    BiquadCascade<1> lowCutFilter, highCutFilter;
    float lastLowCut = -1.0f;
    float lastHighCut = -1.0f;
};
} // namespace corvane
