#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/dsp/LinearRamp.h"

namespace corvane
{
// A gain in dB taken from one setting, gliding linearly over 50 ms whenever it moves.
class Gain
{
public:
    explicit Gain (float ChainSettings::*setting) noexcept : decibels (setting) {}

    // Unity, with the ramp length for this rate.
    void prepare (const juce::dsp::ProcessSpec& spec);
    // Keeps the gain where it is: a reset clears running state, and the gain is a setting.
    void reset() noexcept {}
    void process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;

private:
    float ChainSettings::*decibels;
    LinearRamp gain { 1.0f };
    float targetDb = 0.0f; // the setting the ramp's target was worked out from
};
} // namespace corvane
