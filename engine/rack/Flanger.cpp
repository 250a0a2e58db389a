/*
 * Runs the block in place through a ModulationChorus, after turning the settings into that
 * effect's units. prepare has to come first: it readies the effect and sets the centre delay,
 * which process never changes. An effect that is switched off is not run at all, so its state
 * stays where the last processed block left it.
 */
#include "engine/rack/Flanger.h"

#include "engine/rack/Modulation.h"

namespace corvane
{
// Built on the first call and kept for the program's life, so the returned reference stays valid.
// Preset values are in the parameters' own units, so 80.0f for depth means 80%.
const CardDescription& Flanger::card()
{
    // clang-format off
    static const CardDescription description {
        "FLANGER", CardArt::echoWave, CardAccent::cyan, "fxFlangerOn", "fxFlangerSync", "fxFlangerRate", "fxFlangerDiv",
        { { "fxFlangerRate", "RATE" }, { "fxFlangerDiv", "DIV" },
            { "fxFlangerDepth", "DEPTH" }, { "fxFlangerFeedback", "FB" },
            { "fxFlangerMix", "MIX" } },
        {
            { "Jet Sweep", { { "fxFlangerRate", 0.15f }, { "fxFlangerDepth", 80.0f }, { "fxFlangerFeedback", 70.0f }, { "fxFlangerMix", 50.0f } } },
            { "Subtle Motion", { { "fxFlangerRate", 0.3f }, { "fxFlangerDepth", 40.0f }, { "fxFlangerFeedback", 30.0f }, { "fxFlangerMix", 25.0f } } },
            { "Metallic", { { "fxFlangerRate", 1.5f }, { "fxFlangerDepth", 60.0f }, { "fxFlangerFeedback", 85.0f }, { "fxFlangerMix", 50.0f } } },
            { "Synced 1 Bar", { { "fxFlangerSync", 1.0f }, { "fxFlangerDiv", 0.0f }, { "fxFlangerDepth", 70.0f }, { "fxFlangerFeedback", 60.0f }, { "fxFlangerMix", 45.0f } } },
        },
    };
    // clang-format on
    return description;
}

void Flanger::prepare (const juce::dsp::ProcessSpec& spec)
{
    flanger.prepare (spec);
    flanger.setCentreDelay (2.0f);
    reset();
}

void Flanger::reset()
{
    flanger.reset();
}

void Flanger::process (juce::AudioBuffer<float>& block, const FlangerSettings& fx, double bpm) noexcept
{
    if (! isOn (fx))
        return;

    auto& f = flanger;
    f.setRate (frameworkRate (fx.fxFlangerSync, fx.fxFlangerDiv, fx.fxFlangerRate, bpm));
    f.setDepth (fx.fxFlangerDepth / 100.0f);
    f.setFeedback (fx.fxFlangerFeedback / 100.0f);
    // Half the setting: 100% asks for a mix of 0.5, and the default 50% for 0.25.
    f.setMix (fx.fxFlangerMix / 100.0f * 0.5f);
    flanger.process (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples());
}
} // namespace corvane
