/*
 * Turns settings and tempo into the numbers the time-based effects run on: sample counts, a mix
 * proportion and whole reverb parameter sets. Each function works from its arguments and keeps
 * nothing between calls, so they can be called in whatever order suits. The reverb settings build
 * on the decay law, which fixes a base room size that the type then adjusts.
 */
#include "engine/dsp/SpaceMath.h"

#include "engine/Parameters.h"
#include "engine/TempoSync.h"

#include <cmath>

namespace corvane
{
float SpaceMath::preDelayMs (float ms, bool sync, double bpm) noexcept
{
    if (! sync)
        return ms;
    if (ms < 1.0f)
        return 0.0f;

    const double beat = 60000.0 / sanitiseTempo (bpm);
    double best = beat * 0.03125;
    for (double fraction : { 0.0625, 0.125, 0.25 })
    {
        // At 120 bpm the choices are 15.625, 31.25, 62.5 and 125 ms, so 40 ms becomes 31.25.
        // Rising order with a strict comparison is what settles a tie.
        const double candidate = beat * fraction;
        if (std::abs (candidate - ms) < std::abs (best - ms))
            best = candidate;
    }
    return (float) best;
}

float SpaceMath::preDelaySamples (float ms, double sampleRate) noexcept
{
    const float rate = (float) sampleRate;
    return juce::jmin (ms * 0.001f * rate, 0.99f * rate);
}

float SpaceMath::roomSizeForDecay (float decaySeconds) noexcept
{
    const float d = juce::jlimit (0.2f, 10.0f, decaySeconds);
    // 10 / 0.2 is 50, so the quotient runs from 0 to 1: about 1.41 s lies halfway and gives 0.64.
    return 0.3f + 0.68f * std::log (d / 0.2f) / std::log (50.0f);
}

juce::Reverb::Parameters SpaceMath::reverbParameters (const ChainSettings& s) noexcept
{
    const float base = roomSizeForDecay (s.revDecay);

    juce::Reverb::Parameters p;
    switch (s.revType)
    {
        case 0: // Cave
            p.damping = 0.15f;
            p.roomSize = base;
            break;
        case 1: // Hall
            p.damping = 0.35f;
            p.roomSize = base;
            break;
        case 2: // Room
            p.damping = 0.6f;
            p.roomSize = base * 0.85f;
            break;
        default: // Plate
            p.damping = 0.05f;
            // The base alone reaches 0.98 at the longest decay, so the added 0.02 needs this cap.
            p.roomSize = juce::jmin (base + 0.02f, 0.98f);
            break;
    }
    p.wetLevel = 1.0f / 3.0f; // the framework scales this to unity wet gain
    p.dryLevel = 0.0f;
    p.width = juce::jmin (s.revWidth / 100.0f, 1.0f);
    p.freezeMode = 0.0f;
    return p;
}

juce::Reverb::Parameters SpaceMath::shortVerbParameters (float amount) noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = 0.35f;
    p.damping = 0.5f;
    p.wetLevel = amount / 100.0f * 0.33f;
    p.dryLevel = 0.5f; // unity dry in the framework's scaling
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    return p;
}

float SpaceMath::vocalChorusMix (float amount) noexcept
{
    return amount / 100.0f * 0.5f;
}

float SpaceMath::delayTimeSamples (int division, double bpm, double sampleRate) noexcept
{
    const auto& beats = delayDivisionBeats();
    const auto index = (size_t) juce::jlimit (0, (int) beats.size() - 1, division);
    const double samples = beats[index] * 60.0 / sanitiseTempo (bpm) * sampleRate;
    return (float) juce::jmin (samples, 3.9 * sampleRate);
}
} // namespace corvane
