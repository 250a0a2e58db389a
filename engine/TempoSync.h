#pragma once

namespace corvane
{
// LFO rate in Hz for which one cycle lasts one note division of the modulation effects.
// The tempo is clamped to 30 to 300 bpm (0 or below acts as 30), the index to 0 to 10.
double syncedRateHz (double bpm, int divisionIndex) noexcept;
} // namespace corvane
