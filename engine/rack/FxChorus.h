#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/ParameterRow.h"
#include "engine/dsp/ModulationEffects.h"
#include "engine/rack/CardDescription.h"
#include "engine/rack/FxChorusSettings.h"

namespace corvane
{
// The rack's chorus: the framework's chorus with rate (free or synced), depth, centre delay,
// feedback and mix.
class FxChorus
{
public:
    // Its rows of the parameter table, in host order.
    static constexpr auto parameters = [] {
        using namespace rowkinds;
        return rowsOf (
            row ("fxChorusOn", "FX Chorus On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&FxChorusSettings::fxChorusOn>()),
            row ("fxChorusSync", "FX Chorus Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&FxChorusSettings::fxChorusSync>()),
            row ("fxChorusRate", "FX Chorus Rate", F, 0.1f, 5.0f, 0.01f, 1.0f, "Hz", at<&FxChorusSettings::fxChorusRate>()).shownAs (ValueText::rate),
            row ("fxChorusDiv", "FX Chorus Division", C, 0.0f, 0.0f, 1.0f, 0.0f, "", at<&FxChorusSettings::fxChorusDiv>(), ChoiceList::rateDivisions).shownAs (ValueText::division),
            row ("fxChorusDepth", "FX Chorus Depth", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&FxChorusSettings::fxChorusDepth>()).shownAs (ValueText::percent),
            row ("fxChorusDelay", "FX Chorus Delay", F, 2.0f, 30.0f, 0.1f, 2.0f, "ms", at<&FxChorusSettings::fxChorusDelay>()).shownAs (ValueText::milliseconds),
            row ("fxChorusFeedback", "FX Chorus Feedback", F, 0.0f, 90.0f, 1.0f, 0.0f, "%", at<&FxChorusSettings::fxChorusFeedback>()).shownAs (ValueText::percent),
            row ("fxChorusMix", "FX Chorus Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&FxChorusSettings::fxChorusMix>()).shownAs (ValueText::percent));
    }();
    // Its card on the advanced page.
    static const CardDescription& card();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // The LFO alone to this phase (radians, 0 at a reset).
    void setLfoPhase (double radians) noexcept { chorus.setLfoPhase (radians); }
    // Whether it acts on the block at all; switched off it leaves the block alone.
    static bool isOn (const FxChorusSettings& fx) noexcept { return fx.fxChorusOn; }
    void process (juce::AudioBuffer<float>& block, const FxChorusSettings& fx, double bpm) noexcept;

private:
    ModulationChorus chorus; // the framework's design and arithmetic, see ModulationEffects.h
};
} // namespace corvane
