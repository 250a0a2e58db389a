#pragma once

#include <cstdint>
#include <limits>

#include "engine/rack/BitcrushSettings.h"
#include "engine/rack/DoublerSettings.h"
#include "engine/rack/FlangerSettings.h"
#include "engine/rack/FxChorusSettings.h"
#include "engine/rack/PhaserSettings.h"
#include "engine/rack/TremoloSettings.h"
#include "engine/rack/WidenerSettings.h"

namespace corvane
{
// Settings of the FX rack, handed alone to FxRack: each effect's own record. Within each effect:
// switch, sync, division, rate, then the other amounts.
struct FxSettings : FlangerSettings,
                    FxChorusSettings,
                    PhaserSettings,
                    TremoloSettings,
                    WidenerSettings,
                    DoublerSettings,
                    BitcrushSettings
{
};

// Every parameter value of one block, in the parameter's units, plus the host tempo and
// transport.
// The only way the DSP modules see settings.
struct ChainSettings
{
    float input = 0.0f;
    float output = 0.0f;
    float comp = 0.0f;
    bool eqConsole = false;
    bool compOn = true;
    bool eqOn = true;
    bool colorOn = true;
    bool revOn = true;
    bool dlyOn = true;
    bool deessOn = true;
    bool chorusOn = true;
    bool satOn = true;
    bool shortVerbOn = true;
    float body = 0.0f;
    float mud = 0.0f;
    float presence = 0.0f;
    float air = 0.0f;
    float bodyFreq = 150.0f;
    float mudFreq = 400.0f;
    float presenceFreq = 4500.0f;
    float airFreq = 12000.0f;
    bool bodyOn = true;
    bool mudOn = true;
    bool presenceOn = true;
    bool airOn = true;
    float deess = 0.0f;
    float chorus = 0.0f;
    float drive = 0.0f;
    float tone = 50.0f;
    float shortVerb = 0.0f;
    float revReturn = 0.0f;
    float revPreDelay = 0.0f;
    float revDecay = 2.3f;
    float revWidth = 100.0f;
    int32_t revType = 0;
    bool revSync = false;
    float dlyReturn = 0.0f;
    float dlyFeedback = 20.0f;
    int32_t dlyTime = 3;
    bool dlyPingPong = false;
    bool dlyLofi = false;
    float lowCut = 20.0f;
    float highCut = 20000.0f;
    float mix = 100.0f;
    double bpm = 120.0;
    // The host's transport at the block's start: whether it plays (a host without one always
    // does), and the song position in quarter notes, NaN when the host gives none or its tempo
    // lies outside the range the synced LFOs follow.
    bool playing = true;
    double ppq = std::numeric_limits<double>::quiet_NaN();
    FxSettings fx;
};
} // namespace corvane
