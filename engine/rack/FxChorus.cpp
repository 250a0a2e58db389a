/*
 * Sets a ModulationChorus from the current settings at the start of each block, then runs it over
 * the block in place. Here the centre delay is a setting, so it is passed on per block and not
 * fixed in prepare. While the effect is off, process returns before touching either the audio or
 * the chorus state.
 */
#include "engine/rack/FxChorus.h"

#include "engine/rack/Modulation.h"

namespace corvane
{
// The presets name only the settings they give a value; none of these four mentions sync or
// division.
const CardDescription& FxChorus::card()
{
    // clang-format off
    static const CardDescription description {
        "CHORUS", CardArt::echoWave, CardAccent::cyan, "fxChorusOn", "fxChorusSync", "fxChorusRate", "fxChorusDiv",
        { { "fxChorusRate", "RATE" }, { "fxChorusDiv", "DIV" },
            { "fxChorusDepth", "DEPTH" }, { "fxChorusFeedback", "FB" },
            { "fxChorusDelay", "DELAY" }, { "fxChorusMix", "MIX" } },
        {
            { "Wide Vocal", { { "fxChorusRate", 0.6f }, { "fxChorusDepth", 35.0f }, { "fxChorusDelay", 12.0f }, { "fxChorusFeedback", 10.0f }, { "fxChorusMix", 35.0f } } },
            { "80s Lush", { { "fxChorusRate", 0.9f }, { "fxChorusDepth", 60.0f }, { "fxChorusDelay", 18.0f }, { "fxChorusFeedback", 20.0f }, { "fxChorusMix", 50.0f } } },
            { "Thicken", { { "fxChorusRate", 0.3f }, { "fxChorusDepth", 20.0f }, { "fxChorusDelay", 8.0f }, { "fxChorusFeedback", 0.0f }, { "fxChorusMix", 25.0f } } },
            { "Vibrato", { { "fxChorusRate", 5.0f }, { "fxChorusDepth", 30.0f }, { "fxChorusDelay", 5.0f }, { "fxChorusFeedback", 0.0f }, { "fxChorusMix", 100.0f } } },
        },
    };
    // clang-format on
    return description;
}

void FxChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    chorus.prepare (spec);
    reset();
}

void FxChorus::reset()
{
    chorus.reset();
}

void FxChorus::process (juce::AudioBuffer<float>& block, const FxChorusSettings& fx, double bpm) noexcept
{
    if (! isOn (fx))
        return;

    auto& c = chorus;
    c.setRate (frameworkRate (fx.fxChorusSync, fx.fxChorusDiv, fx.fxChorusRate, bpm));
    c.setDepth (fx.fxChorusDepth / 100.0f);
    // The parameter runs from 2 to 30 ms, so this limit only acts on a value from outside that
    // range.
    c.setCentreDelay (juce::jlimit (1.0f, 100.0f, fx.fxChorusDelay));
    c.setFeedback (fx.fxChorusFeedback / 100.0f);
    // The full 100% becomes 0.5, so the Vibrato preset also asks for no more than that.
    c.setMix (fx.fxChorusMix / 100.0f * 0.5f);
    chorus.process (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples());
}
} // namespace corvane
