#include "engine/rack/Bitcrush.h"

namespace corvane
{
void Bitcrush::prepare (const juce::dsp::ProcessSpec&)
{
    reset();
}

void Bitcrush::reset() noexcept
{
    counter = 0;
    held[0] = held[1] = 0.0f;
}

void Bitcrush::process (juce::AudioBuffer<float>& block, const FxSettings& fx, double) noexcept
{
    if (! fx.fxCrushOn)
        return;

    const float levels = std::pow (2.0f, juce::jlimit (4.0f, 16.0f, fx.fxCrushBits) - 1.0f);
    const int holdLength = juce::jmax (1, juce::roundToInt (fx.fxCrushDownsample));
    const float mix = fx.fxCrushMix / 100.0f;
    const int numChannels = block.getNumChannels();

    float* const* data = block.getArrayOfWritePointers();

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        if (counter == 0)
            for (int c = 0; c < numChannels; ++c)
                held[c] = std::round (data[c][i] * levels) / levels;

        counter = (counter + 1) % holdLength;

        for (int c = 0; c < numChannels; ++c)
            data[c][i] += (held[c] - data[c][i]) * mix;
    }
}
} // namespace corvane
