/*
 * Brings host tempo into range and derives LFO rates from it.
 */
#include "engine/TempoSync.h"

#include "engine/Parameters.h"

#include <cmath>

namespace corvane
{
double sanitiseTempo (double bpm) noexcept
{
    // NaN fails both comparisons in jlimit and would pass through.
    if (! std::isfinite (bpm))
        return minTempoBpm;
    return juce::jlimit (minTempoBpm, maxTempoBpm, bpm);
}

double syncedRateHz (double bpm, int divisionIndex) noexcept
{
    const auto& beats = rateDivisionBeats();
    const double beatsPerSecond = sanitiseTempo (bpm) / 60.0;
    const int index = juce::jlimit (0, (int) beats.size() - 1, divisionIndex);
    // At 120 bpm a half-beat division gives 4 Hz.
    return beatsPerSecond / beats[(size_t) index];
}
} // namespace corvane
