#pragma once

namespace corvane
{
// The tempo range every synced time and rate works in.
constexpr double minTempoBpm = 30.0;
constexpr double maxTempoBpm = 300.0;

// The tempo every consumer uses: a host may report NaN, infinity, zero or nonsense, and all of
// it must land in range. A non-finite tempo acts as the slowest one.
double sanitiseTempo (double bpm) noexcept;

// LFO rate in Hz for which one cycle lasts one note division of the modulation effects, at
// the sanitised tempo. The index is clamped to 0 to 10.
double syncedRateHz (double bpm, int divisionIndex) noexcept;
} // namespace corvane
