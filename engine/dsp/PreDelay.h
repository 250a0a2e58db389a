#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace corvane
{
// A delay of one block-wide time over up to two channels, with the framework's linearly
// interpolating delay line's arithmetic (the same clamp, split of the delay and
// v1 + frac (v2 - v1)), so the output is that line's to the bit. The block is written into
// the history first and read back in stretches, and at a delay of zero the samples pass
// through untouched: they still go into the history, so a later delay finds them.
class PreDelay
{
public:
    // Allocates: history for delays up to maxDelaySamples.
    void prepare (int maxDelaySamples)
    {
        maximumDelay = std::max (0, maxDelaySamples);
        size = maximumDelay + 2 + chunk; // a stretch never overwrites history it still reads
        for (auto& h : history)
            h.assign ((size_t) size, 0.0f);
        reset();
    }

    void reset() noexcept
    {
        for (auto& h : history)
            std::fill (h.begin(), h.end(), 0.0f);
        writePos = 0;
    }

    int getMaximumDelay() const noexcept { return maximumDelay; }

    void process (float* const* channels, int numChannels, int n, float delaySamples) noexcept
    {
        process (channels, channels, numChannels, n, delaySamples);
    }

    // The same from `input` into `output` (the same channels, or others that do not overlap
    // them), so a send needs no copy of its own first.
    void process (const float* const* input, float* const* output, int numChannels, int n, float delaySamples) noexcept
    {
        const float d = juce::jlimit (0.0f, (float) maximumDelay, delaySamples);
        const int whole = (int) std::floor (d);
        const float frac = d - (float) whole;
        numChannels = std::min (numChannels, 2);

        for (int start = 0; start < n; start += chunk)
        {
            const int m = std::min (chunk, n - start);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const float* in = input[ch] + start;
                float* data = output[ch] + start;
                float* h = history[(size_t) ch].data();

                const int first = std::min (m, size - writePos);
                std::copy (in, in + first, h + writePos);
                std::copy (in + first, in + m, h);

                if (whole == 0 && frac == 0.0f)
                {
                    if (data != in)
                        std::copy (in, in + m, data);
                    continue;
                }

                int index1 = writePos - whole;
                if (index1 < 0)
                    index1 += size;
                // v1 + frac (v2 - v1) with v2 the sample before v1: over stretches in which
                // neither wraps, both are runs of the history, and the loop is elementwise.
                for (int i = 0; i < m;)
                {
                    if (index1 == 0)
                    {
                        data[i++] = h[0] + frac * (h[size - 1] - h[0]);
                        index1 = 1;
                        continue;
                    }
                    const int run = std::min (m - i, size - index1);
                    const float* __restrict v1 = h + index1;
                    const float* __restrict v2 = v1 - 1;
                    float* __restrict out = data + i;
                    for (int k = 0; k < run; ++k)
                        out[k] = v1[k] + frac * (v2[k] - v1[k]);
                    i += run;
                    index1 = index1 + run == size ? 0 : index1 + run;
                }
            }
            writePos = (writePos + m) % size;
        }
    }

private:
    static constexpr int chunk = 64;
    std::array<std::vector<float>, 2> history;
    int maximumDelay = 0, size = 0, writePos = 0;
};
} // namespace corvane
