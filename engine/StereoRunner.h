#pragma once

#include <juce_dsp/juce_dsp.h>

namespace corvane
{
// Runs a framework effect that insists on the two channels and the largest block it was
// prepared with: a mono block goes through beside a silent partner channel of the runner's
// own, and a longer block in prepared-size slices.
template <typename Effect>
class StereoRunner
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        preparedBlockSize = (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize);
        effect.prepare ({ spec.sampleRate, (juce::uint32) preparedBlockSize, 2 });
        silentChannel.setSize (1, preparedBlockSize, false, false, true);
    }

    void reset() { effect.reset(); }

    // Channels 0 and, when present, 1 of the block, in place.
    void process (juce::AudioBuffer<float>& block) noexcept
    {
        const auto total = (size_t) block.getNumSamples();
        const auto slice = (size_t) preparedBlockSize;

        for (size_t start = 0; start < total; start += slice)
        {
            const auto n = juce::jmin (slice, total - start);
            float* channels[2] = { block.getWritePointer (0, (int) start),
                                   block.getNumChannels() >= 2 ? block.getWritePointer (1, (int) start)
                                                               : silentChannel.getWritePointer (0) };
            if (block.getNumChannels() < 2)
                juce::FloatVectorOperations::clear (channels[1], (int) n);
            juce::dsp::AudioBlock<float> pair (channels, 2, n);
            effect.process (juce::dsp::ProcessContextReplacing<float> (pair));
        }
    }

    Effect effect;

private:
    int preparedBlockSize = 1;
    juce::AudioBuffer<float> silentChannel;
};
} // namespace corvane
