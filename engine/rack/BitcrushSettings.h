#pragma once

#include <cstdint>

namespace corvane
{
// The settings the bit-crusher reads, in its parameters' units; their initial values are the defaults.
struct BitcrushSettings
{
    bool fxCrushOn = false;
    float fxCrushBits = 10.0f;
    float fxCrushDownsample = 4.0f;
    float fxCrushMix = 100.0f;
};
} // namespace corvane
