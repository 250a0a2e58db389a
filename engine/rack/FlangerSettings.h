#pragma once

#include <cstdint>

namespace corvane
{
// The settings the flanger reads, in its parameters' units; their initial values are the defaults.
struct FlangerSettings
{
    bool fxFlangerOn = false;
    bool fxFlangerSync = false;
    int fxFlangerDiv = 0;
    float fxFlangerRate = 0.3f;
    float fxFlangerDepth = 60.0f;
    float fxFlangerFeedback = 55.0f;
    float fxFlangerMix = 50.0f;
};
} // namespace corvane
