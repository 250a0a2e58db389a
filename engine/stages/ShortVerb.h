#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/dsp/FastReverb.h"

namespace corvane
{
// A small fixed room mixed in place, its wet level following the amount. Runs above an
// amount of 0.5 with the colour and its own switch on.
class ShortVerb
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;

private:
    FastReverb reverb;
};
} // namespace corvane
