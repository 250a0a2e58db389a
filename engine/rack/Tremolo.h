#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/ParameterRow.h"
#include "engine/rack/CardDescription.h"
#include "engine/rack/TremoloSettings.h"

namespace corvane
{
// The tremolo: a sine LFO bent towards a square by the shape, the second channel's phase
// offset by up to half a cycle.
class Tremolo
{
public:
    // Its rows of the parameter table, in host order.
    static constexpr auto parameters = [] {
        using namespace rowkinds;
        return rowsOf (
            row ("fxTremOn", "Tremolo On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&TremoloSettings::fxTremOn>()),
            row ("fxTremSync", "Tremolo Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&TremoloSettings::fxTremSync>()),
            row ("fxTremRate", "Tremolo Rate", F, 0.5f, 15.0f, 0.01f, 4.0f, "Hz", at<&TremoloSettings::fxTremRate>()).shownAs (ValueText::rate),
            row ("fxTremDiv", "Tremolo Division", C, 0.0f, 0.0f, 1.0f, 0.0f, "", at<&TremoloSettings::fxTremDiv>(), ChoiceList::rateDivisions).shownAs (ValueText::division),
            row ("fxTremDepth", "Tremolo Depth", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&TremoloSettings::fxTremDepth>()).shownAs (ValueText::percent),
            row ("fxTremShape", "Tremolo Shape", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&TremoloSettings::fxTremShape>()).shownAs (ValueText::percent),
            row ("fxTremStereo", "Tremolo Stereo", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&TremoloSettings::fxTremStereo>()).shownAs (ValueText::percent));
    }();
    // Its card on the advanced page.
    static const CardDescription& card();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    // The LFO alone to this phase (radians, 0 at a reset).
    void setLfoPhase (double radians) noexcept { phase = radians; }
    // Whether it acts on the block at all; switched off it leaves the block alone.
    static bool isOn (const TremoloSettings& fx) noexcept { return fx.fxTremOn; }
    void process (juce::AudioBuffer<float>& block, const TremoloSettings& fx, double bpm) noexcept;

private:
    // The kernel, and its AVX2 build (engine/dsp/WideKernels.h).
    void processWith (juce::AudioBuffer<float>& block, const TremoloSettings& fx, double bpm) noexcept;
    void processWide (juce::AudioBuffer<float>& block, const TremoloSettings& fx, double bpm) noexcept;
    double sampleRate = 44100.0;
    double phase = 0.0;
};
} // namespace corvane
