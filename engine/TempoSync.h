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

// The phase in radians, 0 to 2 pi, of a synced LFO of that division at a song position in
// quarter notes: cycles start on the song's divisions, so a render from the song's start and
// one from anywhere else sound alike where they meet.
double syncedPhase (double ppq, int divisionIndex) noexcept;
} // namespace corvane
