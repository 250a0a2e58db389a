#pragma once

#include <cstdint>

namespace corvane
{
// The settings the tremolo reads, in its parameters' units; their initial values are the defaults.
struct TremoloSettings
{
    bool fxTremOn = false;
    bool fxTremSync = false;
    int fxTremDiv = 5;
    float fxTremRate = 5.0f;
    float fxTremDepth = 50.0f;
    float fxTremShape = 0.0f;
    float fxTremStereo = 0.0f;
};
} // namespace corvane
