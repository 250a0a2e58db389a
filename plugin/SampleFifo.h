#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace corvane
{
// Mono samples from the audio thread to the editor's analyser. One writer, one reader, no lock;
// the storage is sized at construction, so pushing never allocates. Samples that do not fit
// (the editor fell behind, or reads nothing) are dropped.
class SampleFifo
{
public:
    explicit SampleFifo (int capacity) : fifo (capacity), data ((size_t) capacity, 0.0f) {}

    // Audio thread: the mean of the first `numChannels` channels.
    void push (const float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (numChannels <= 0 || numSamples <= 0)
            return;
        const auto scale = 1.0f / (float) numChannels;
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToWrite (numSamples, start1, size1, start2, size2);
        const auto fill = [&] (int start, int size, int offset) {
            for (int i = 0; i < size; ++i)
            {
                float sum = 0.0f;
                for (int ch = 0; ch < numChannels; ++ch)
                    sum += channels[ch][offset + i];
                data[(size_t) (start + i)] = sum * scale;
            }
        };
        fill (start1, size1, 0);
        fill (start2, size2, size1);
        fifo.finishedWrite (size1 + size2);
    }

    // Reader: up to `maxSamples` of the oldest samples; returns how many.
    int pop (float* destination, int maxSamples) noexcept
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (maxSamples, start1, size1, start2, size2);
        std::copy (data.begin() + start1, data.begin() + start1 + size1, destination);
        std::copy (data.begin() + start2, data.begin() + start2 + size2, destination + size1);
        fifo.finishedRead (size1 + size2);
        return size1 + size2;
    }

    int getNumReady() const noexcept { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo;
    std::vector<float> data;
};
} // namespace corvane
