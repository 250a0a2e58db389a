#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"

namespace corvane
{
// Bit-depth and sample-rate reduction, blended with the clean signal.
class Bitcrush
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& block, const FxSettings& fx, double bpm) noexcept;

private:
    int32_t counter = 0;
    float held[2] {};
};
} // namespace corvane
