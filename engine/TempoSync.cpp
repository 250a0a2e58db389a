/*
 * Turns the host's tempo and song position into an LFO's rate and phase, both measured against one
 * table of division lengths in beats.
 */
#include "engine/TempoSync.h"

#include "engine/Parameters.h"

#include <cmath>

namespace corvane
{
double sanitiseTempo (double bpm) noexcept
{
    // A NaN fails both comparisons of the clamp below and would pass through it.
    if (! std::isfinite (bpm))
        return minTempoBpm;
    return juce::jlimit (minTempoBpm, maxTempoBpm, bpm);
}

double syncedRateHz (double bpm, int divisionIndex) noexcept
{
    const auto& beats = rateDivisionBeats();
    const double beatsPerSecond = sanitiseTempo (bpm) / 60.0;
    const int index = juce::jlimit (0, (int) beats.size() - 1, divisionIndex);
    return beatsPerSecond / beats[(size_t) index];
}

double syncedPhase (double ppq, int divisionIndex) noexcept
{
    if (! std::isfinite (ppq))
        return 0.0;
    const auto& beats = rateDivisionBeats();
    const double length = beats[(size_t) juce::jlimit (0, (int) beats.size() - 1, divisionIndex)];
    const double cycles = ppq / length;
    // Floor, not truncation, keeps positions before the song's start in range: -0.25 cycles gives
    // 0.75, or 1.5 pi.
    return juce::MathConstants<double>::twoPi * (cycles - std::floor (cycles));
}
} // namespace corvane
