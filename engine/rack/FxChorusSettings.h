#pragma once

#include <cstdint>

namespace corvane
{
// The settings the FX chorus reads, in its parameters' units; their initial values are the defaults.
struct FxChorusSettings
{
    bool fxChorusOn = false;
    bool fxChorusSync = false;
    int fxChorusDiv = 1;
    float fxChorusRate = 0.8f;
    float fxChorusDepth = 45.0f;
    float fxChorusDelay = 12.0f;
    float fxChorusFeedback = 10.0f;
    float fxChorusMix = 50.0f;
};
} // namespace corvane
