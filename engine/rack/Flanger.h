#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/ParameterRow.h"
#include "engine/dsp/ModulationEffects.h"
#include "engine/rack/CardDescription.h"
#include "engine/rack/FlangerSettings.h"

namespace corvane
{
// The flanger: the framework's chorus at a fixed 2 ms centre delay, with rate (free or
// synced), depth, feedback and mix.
class Flanger
{
public:
    // Its rows of the parameter table, in host order.
    static constexpr auto parameters = [] {
        using namespace rowkinds;
        return rowsOf (
            row ("fxFlangerOn", "Flanger On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&FlangerSettings::fxFlangerOn>()),
            row ("fxFlangerSync", "Flanger Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&FlangerSettings::fxFlangerSync>()),
            row ("fxFlangerRate", "Flanger Rate", F, 0.05f, 5.0f, 0.01f, 0.5f, "Hz", at<&FlangerSettings::fxFlangerRate>()).shownAs (ValueText::rate),
            row ("fxFlangerDiv", "Flanger Division", C, 0.0f, 0.0f, 1.0f, 0.0f, "", at<&FlangerSettings::fxFlangerDiv>(), ChoiceList::rateDivisions).shownAs (ValueText::division),
            row ("fxFlangerDepth", "Flanger Depth", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&FlangerSettings::fxFlangerDepth>()).shownAs (ValueText::percent),
            row ("fxFlangerFeedback", "Flanger Feedback", F, 0.0f, 95.0f, 1.0f, 0.0f, "%", at<&FlangerSettings::fxFlangerFeedback>()).shownAs (ValueText::percent),
            row ("fxFlangerMix", "Flanger Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&FlangerSettings::fxFlangerMix>()).shownAs (ValueText::percent));
    }();
    // Its card on the advanced page.
    static const CardDescription& card();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // The LFO alone to this phase (radians, 0 at a reset).
    void setLfoPhase (double radians) noexcept { flanger.setLfoPhase (radians); }
    // Whether it acts on the block at all; switched off it leaves the block alone.
    static bool isOn (const FlangerSettings& fx) noexcept { return fx.fxFlangerOn; }
    void process (juce::AudioBuffer<float>& block, const FlangerSettings& fx, double bpm) noexcept;

private:
    ModulationChorus flanger; // the framework's design and arithmetic, see ModulationEffects.h
};
} // namespace corvane
