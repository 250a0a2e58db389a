#include "engine/stages/Gain.h"

#include "engine/Decibels.h"

namespace corvane
{
void Gain::prepare (const juce::dsp::ProcessSpec& spec)
{
    gain.reset ((int) std::floor (0.05 * spec.sampleRate));
    gain.setCurrentAndTargetValue (1.0f);
}

void Gain::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    gain.setTargetValue (decibelsToGain (s.*decibels));
    const int n = block.getNumSamples();
    if (! gain.isSmoothing())
    {
        block.applyGain (0, n, gain.getTargetValue()); // nothing to do at unity
        return;
    }

    // While it glides: the gains of a stretch in a row, then applied as a vector multiply.
    constexpr int stretch = 256;
    float gains[stretch];
    for (int start = 0; start < n; start += stretch)
    {
        const int m = juce::jmin (stretch, n - start);
        gain.fill (gains, m);
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            float* data = block.getWritePointer (ch, start);
            for (int i = 0; i < m; ++i)
                data[i] *= gains[i];
        }
    }
}
} // namespace corvane
