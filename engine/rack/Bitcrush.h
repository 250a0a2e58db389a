#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/ParameterRow.h"
#include "engine/rack/BitcrushSettings.h"
#include "engine/rack/CardDescription.h"

namespace corvane
{
// Bit-depth and sample-rate reduction, blended with the clean signal.
class Bitcrush
{
public:
    // Its rows of the parameter table, in host order.
    static constexpr auto parameters = [] {
        using namespace rowkinds;
        return rowsOf (
            row ("fxCrushOn", "Bitcrush On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&BitcrushSettings::fxCrushOn>()),
            row ("fxCrushBits", "Bitcrush Bits", F, 4.0f, 16.0f, 0.1f, 4.0f, "bit", at<&BitcrushSettings::fxCrushBits>()).shownAs (ValueText::oneDecimal),
            row ("fxCrushDownsample", "Bitcrush Downsample", F, 1.0f, 40.0f, 1.0f, 1.0f, "x", at<&BitcrushSettings::fxCrushDownsample>()).shownAs (ValueText::multiplier),
            row ("fxCrushMix", "Bitcrush Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&BitcrushSettings::fxCrushMix>()).shownAs (ValueText::percent));
    }();
    // Its card on the advanced page.
    static const CardDescription& card();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    // Whether it acts on the block at all; switched off it leaves the block alone.
    static bool isOn (const BitcrushSettings& fx) noexcept { return fx.fxCrushOn; }
    void process (juce::AudioBuffer<float>& block, const BitcrushSettings& fx, double bpm) noexcept;

private:
    int32_t counter = 0;
    float held[2] {};
};
} // namespace corvane
