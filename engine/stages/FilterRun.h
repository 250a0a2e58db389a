#pragma once

#include <juce_dsp/juce_dsp.h>

namespace corvane
{
// Runs one filter in place over n samples with the framework's block loop: the state stays in
// registers for the block rather than a call per sample.
inline void runFilter (juce::dsp::IIR::Filter<float>& filter, float* data, int n) noexcept
{
    float* channels[] = { data };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

// The framework block over channels 0 to c-1 and n samples of a buffer.
inline juce::dsp::AudioBlock<float> blockOf (juce::AudioBuffer<float>& buffer, int c, int n)
{
    return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) c).getSubBlock (0, (size_t) n);
}
} // namespace corvane
