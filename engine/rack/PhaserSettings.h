#pragma once

#include <cstdint>

namespace corvane
{
// The settings the phaser reads, in its parameters' units; their initial values are the defaults.
struct PhaserSettings
{
    bool fxPhaserOn = false;
    bool fxPhaserSync = false;
    int fxPhaserDiv = 1;
    float fxPhaserRate = 0.4f;
    float fxPhaserDepth = 80.0f;
    float fxPhaserFeedback = 60.0f;
    float fxPhaserFreq = 900.0f;
    float fxPhaserMix = 50.0f;
};
} // namespace corvane
