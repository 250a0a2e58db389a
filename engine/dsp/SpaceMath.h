#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/ChainSettings.h"

namespace corvane
{
// The laws of the time-based effects, kept free of state so they can be checked on their own.
struct SpaceMath
{
    // Reverb pre-delay in ms. With sync on: under 1 ms gives 0, otherwise the nearest of
    // 1/32, 1/16, 1/8 and 1/4 of a beat, a tie keeping the shorter time.
    static float preDelayMs (float ms, bool sync, double bpm) noexcept;

    // Pre-delay in samples, capped just under one second.
    static float preDelaySamples (float ms, double sampleRate) noexcept;

    // Base room size for a decay time: 0.3 at 0.2 s to 0.98 at 10 s, logarithmic between.
    static float roomSizeForDecay (float decaySeconds) noexcept;

    // The send reverb's full parameter set for this block: fully wet, type-specific damping
    // and room size, width at most 1 (the rest of a wider setting is done by mid/side).
    static juce::Reverb::Parameters reverbParameters (const ChainSettings& s) noexcept;

    // The short verb's fixed small room, with the wet level following the amount.
    static juce::Reverb::Parameters shortVerbParameters (float amount) noexcept;

    // The vocal chorus's dry/wet proportion for an amount of 0 to 100.
    static float vocalChorusMix (float amount) noexcept;

    // Delay time in samples for a division index, capped at 3.9 s.
    static float delayTimeSamples (int division, double bpm, double sampleRate) noexcept;
};
} // namespace corvane
