#pragma once

#include <cstdint>

namespace corvane
{
// The settings the widener reads, in its parameters' units; their initial values are the defaults.
struct WidenerSettings
{
    bool fxWidenOn = false;
    float fxWidenWidth = 150.0f;
    float fxWidenMonoLow = 120.0f;
    float fxWidenHaas = 0.0f;
};
} // namespace corvane
