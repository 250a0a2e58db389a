#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"

namespace corvane
{
// Blends the processed block with the dry copy taken after the input gain; from a mix of
// 99.9 % up the block is left as it is.
class DryWetMix
{
public:
    void prepare (const juce::dsp::ProcessSpec&) noexcept {}
    void reset() noexcept {}
    // Whether a block with these settings reads the dry copy.
    static bool blends (const ChainSettings& s) noexcept { return s.mix < 99.9f; }

    void process (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& dry, const ChainSettings& s) noexcept
    {
        if (! blends (s))
            return;

        const float w = s.mix / 100.0f;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            if (w <= 0.0f)
                block.clear (ch, 0, block.getNumSamples());
            else if (w < 1.0f)
                block.applyGain (ch, 0, block.getNumSamples(), w);

            if (1.0f - w > 0.0f)
                block.addFrom (ch, 0, dry, ch, 0, block.getNumSamples(), 1.0f - w);
        }
    }
};
} // namespace corvane
