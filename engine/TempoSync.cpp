#include "engine/TempoSync.h"

#include "engine/Parameters.h"

namespace corvane
{
double syncedRateHz (double bpm, int divisionIndex) noexcept
{
    const auto& beats = rateDivisionBeats();
    const double tempo = bpm > 30.0 ? juce::jmin (bpm, 300.0) : 30.0; // also catches NaN
    const double beatsPerSecond = tempo / 60.0;
    const int index = juce::jlimit (0, (int) beats.size() - 1, divisionIndex);
    return beatsPerSecond / beats[(size_t) index];
}
} // namespace corvane
