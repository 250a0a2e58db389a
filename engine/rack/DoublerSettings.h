#pragma once

#include <cstdint>

namespace corvane
{
// The settings the doubler reads, in its parameters' units; their initial values are the defaults.
struct DoublerSettings
{
    bool fxDoublerOn = false;
    float fxDoublerMix = 50.0f;
    float fxDoublerSpread = 50.0f;
    float fxDoublerDetune = 40.0f;
    float fxDoublerTone = 12000.0f;
};
} // namespace corvane
