#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/ParameterRow.h"
#include "engine/dsp/ModulationEffects.h"
#include "engine/rack/CardDescription.h"
#include "engine/rack/PhaserSettings.h"

namespace corvane
{
// The phaser: the framework's phaser with rate (free or synced), depth, feedback, centre
// frequency and mix.
class Phaser
{
public:
    // Its rows of the parameter table, in host order.
    static constexpr auto parameters = [] {
        using namespace rowkinds;
        return rowsOf (
            row ("fxPhaserOn", "Phaser On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&PhaserSettings::fxPhaserOn>()),
            row ("fxPhaserSync", "Phaser Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&PhaserSettings::fxPhaserSync>()),
            row ("fxPhaserRate", "Phaser Rate", F, 0.05f, 5.0f, 0.01f, 0.5f, "Hz", at<&PhaserSettings::fxPhaserRate>()).shownAs (ValueText::rate),
            row ("fxPhaserDiv", "Phaser Division", C, 0.0f, 0.0f, 1.0f, 0.0f, "", at<&PhaserSettings::fxPhaserDiv>(), ChoiceList::rateDivisions).shownAs (ValueText::division),
            row ("fxPhaserDepth", "Phaser Depth", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&PhaserSettings::fxPhaserDepth>()).shownAs (ValueText::percent),
            row ("fxPhaserFeedback", "Phaser Feedback", F, 0.0f, 95.0f, 1.0f, 0.0f, "%", at<&PhaserSettings::fxPhaserFeedback>()).shownAs (ValueText::percent),
            row ("fxPhaserFreq", "Phaser Freq", F, 200.0f, 5000.0f, 1.0f, 1000.0f, "Hz", at<&PhaserSettings::fxPhaserFreq>()).shownAs (ValueText::kilo),
            row ("fxPhaserMix", "Phaser Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&PhaserSettings::fxPhaserMix>()).shownAs (ValueText::percent));
    }();
    // Its card on the advanced page.
    static const CardDescription& card();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // The LFO alone to this phase (radians, 0 at a reset).
    void setLfoPhase (double radians) noexcept { phaser.setLfoPhase (radians); }
    // Whether it acts on the block at all; switched off it leaves the block alone.
    static bool isOn (const PhaserSettings& fx) noexcept { return fx.fxPhaserOn; }
    void process (juce::AudioBuffer<float>& block, const PhaserSettings& fx, double bpm) noexcept;

private:
    double sampleRate = 44100.0;
    ModulationPhaser phaser; // the framework's design and arithmetic, see ModulationEffects.h
};
} // namespace corvane
