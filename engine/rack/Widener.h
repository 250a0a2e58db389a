#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/ParameterRow.h"
#include "engine/dsp/FilterKernels.h"
#include "engine/rack/CardDescription.h"
#include "engine/rack/WidenerSettings.h"

#include <vector>

namespace corvane
{
// The widener: mid/side width above a mono low band, with an optional Haas delay on the
// right. Acts on stereo blocks only; it runs after the sends, so it widens their returns too.
class Widener
{
public:
    // Its rows of the parameter table, in host order.
    static constexpr auto parameters = [] {
        using namespace rowkinds;
        return rowsOf (
            row ("fxWidenOn", "Widener On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&WidenerSettings::fxWidenOn>()),
            row ("fxWidenWidth", "Widener Width", F, 0.0f, 200.0f, 1.0f, 0.0f, "%", at<&WidenerSettings::fxWidenWidth>()).shownAs (ValueText::percent),
            row ("fxWidenMonoLow", "Widener Mono Low", F, 20.0f, 500.0f, 1.0f, 120.0f, "Hz", at<&WidenerSettings::fxWidenMonoLow>()).shownAs (ValueText::lowCut),
            row ("fxWidenHaas", "Widener Haas", F, 0.0f, 30.0f, 0.1f, 0.0f, "ms", at<&WidenerSettings::fxWidenHaas>()).shownAs (ValueText::milliseconds));
    }();
    // Its card on the advanced page.
    static const CardDescription& card();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // Whether it acts on the block at all; switched off it leaves the block alone.
    static bool isOn (const WidenerSettings& fx) noexcept { return fx.fxWidenOn; }
    void process (juce::AudioBuffer<float>& block, const WidenerSettings& fx, double bpm) noexcept;

private:
    // The kernel, and its AVX2 build (engine/dsp/WideKernels.h).
    void processWith (juce::AudioBuffer<float>& block, const WidenerSettings& fx, double bpm) noexcept;
    void processWide (juce::AudioBuffer<float>& block, const WidenerSettings& fx, double bpm) noexcept;
    double sampleRate = 44100.0;
    // The framework's linear delay line for the Haas delay, kept inline (see DelayTap).
    std::vector<float> haasLine;
    int haasSize = 4;
    int haasPosition = 0;
    StereoCrossover crossover; // the framework's Linkwitz-Riley arithmetic, both channels at once
    float lastMonoLow = -1.0f;
};
} // namespace corvane
