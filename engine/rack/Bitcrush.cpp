#include "engine/rack/Bitcrush.h"

#include "engine/dsp/FastRound.h"

namespace corvane
{
const CardDescription& Bitcrush::card()
{
    // clang-format off
    static const CardDescription description {
        "BITCRUSH", CardArt::staircase, CardAccent::pink, "fxCrushOn", "", "", "",
        { { "fxCrushBits", "BITS" }, { "fxCrushDownsample", "DOWNSAMPLE" },
            { "fxCrushMix", "MIX" } },
        {
            { "Light Grit", { { "fxCrushBits", 12.0f }, { "fxCrushDownsample", 2.0f }, { "fxCrushMix", 40.0f } } },
            { "Phone", { { "fxCrushBits", 8.0f }, { "fxCrushDownsample", 6.0f }, { "fxCrushMix", 70.0f } } },
            { "8-Bit", { { "fxCrushBits", 6.0f }, { "fxCrushDownsample", 10.0f }, { "fxCrushMix", 100.0f } } },
            { "Destroyed", { { "fxCrushBits", 4.0f }, { "fxCrushDownsample", 30.0f }, { "fxCrushMix", 80.0f } } },
        },
    };
    // clang-format on
    return description;
}

void Bitcrush::prepare (const juce::dsp::ProcessSpec&)
{
    reset();
}

void Bitcrush::reset() noexcept
{
    counter = 0;
    held[0] = held[1] = 0.0f;
}

void Bitcrush::process (juce::AudioBuffer<float>& block, const BitcrushSettings& fx, double) noexcept
{
    if (! isOn (fx))
        return;

    const float levels = std::pow (2.0f, juce::jlimit (4.0f, 16.0f, fx.fxCrushBits) - 1.0f);
    const int holdLength = juce::jmax (1, juce::roundToInt (fx.fxCrushDownsample));
    const float mix = fx.fxCrushMix / 100.0f;
    const int numChannels = block.getNumChannels();

    float* const* data = block.getArrayOfWritePointers();
    const int n = block.getNumSamples();

    // A run of samples at a time over which the held values stay: the counter only restarts
    // the hold at 0, so the run ends where it wraps.
    for (int i = 0; i < n;)
    {
        if (counter == 0)
            for (int c = 0; c < numChannels; ++c)
                held[c] = roundHalfAway (data[c][i] * levels) / levels;

        // A counter past a hold length that has since shrunk steps once, as the modulo takes it.
        const int run = counter < holdLength ? juce::jmin (holdLength - counter, n - i) : 1;
        for (int c = 0; c < numChannels; ++c)
        {
            float* x = data[c] + i;
            const float h = held[c];
            for (int j = 0; j < run; ++j)
                x[j] += (h - x[j]) * mix;
        }
        counter = (counter + run) % holdLength;
        i += run;
    }
}
} // namespace corvane
