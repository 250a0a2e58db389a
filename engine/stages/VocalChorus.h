#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/dsp/ModulationEffects.h"

namespace corvane
{
// The colour section's gentle chorus: the framework's chorus at a fixed slow rate and depth,
// the amount setting only its mix. Runs above an amount of 0.5 with the colour and its own
// switch on.
class VocalChorus
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void restartLfo() noexcept { chorus.setLfoPhase (0.0); }
    void process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;

private:
    ModulationChorus chorus; // the framework's design and arithmetic, see ModulationEffects.h
};
} // namespace corvane
