/*
 * Builds the parameter lists for the processor benchmarks from two ingredients, a bare frame and a
 * table of stages. A single stage or the whole chain is made by copying the frame and appending
 * stage values to the copy. The table therefore decides both what a stage costs alone and what it
 * adds to the full chain.
 */
#include "tools/bench/BenchSettings.h"

namespace corvane::bench
{
SoundSetting bareFrame()
{
    // No fx switch is listed here; each rack stage in the table turns on its own.
    return { "Init",
             { { "compOn", 0.0f }, { "eqOn", 0.0f }, { "colorOn", 0.0f }, { "deessOn", 0.0f }, { "satOn", 0.0f }, { "chorusOn", 0.0f }, { "shortVerbOn", 0.0f }, { "revOn", 0.0f }, { "dlyOn", 0.0f }, { "lowCut", 20.0f }, { "highCut", 20000.0f }, { "mix", 100.0f } } };
}

const std::vector<Stage>& chainStages()
{
    // Built on the first call and kept for the rest of the run, so references into it stay valid.
    // Stages are also looked up by index, so the order counts. Stages that need colorOn set it
    // themselves, because the bare frame turns it off.
    static const std::vector<Stage> stages {
        { "low/high cut", { { "lowCut", 90.0f }, { "highCut", 15000.0f } } },
        { "compressor", { { "compOn", 1.0f }, { "comp", 60.0f } } },
        { "EQ (console)", { { "eqOn", 1.0f }, { "eqConsole", 1.0f }, { "body", -3.0f }, { "mud", -4.0f }, { "presence", 3.0f }, { "air", 3.0f } } },
        { "de-esser", { { "colorOn", 1.0f }, { "deessOn", 1.0f }, { "deess", 35.0f } } },
        { "saturation", { { "colorOn", 1.0f }, { "satOn", 1.0f }, { "drive", 45.0f }, { "tone", 65.0f } } },
        { "vocal chorus", { { "colorOn", 1.0f }, { "chorusOn", 1.0f }, { "chorus", 35.0f } } },
        { "short verb", { { "colorOn", 1.0f }, { "shortVerbOn", 1.0f }, { "shortVerb", 12.0f } } },
        { "reverb send", { { "revOn", 1.0f }, { "revReturn", 4.0f }, { "revPreDelay", 20.0f }, { "revDecay", 2.3f }, { "revWidth", 120.0f } } },
        { "delay send", { { "dlyOn", 1.0f }, { "dlyReturn", 3.0f }, { "dlyFeedback", 35.0f }, { "dlyPingPong", 1.0f } } },
        { "bitcrush", { { "fxCrushOn", 1.0f }, { "fxCrushBits", 10.0f }, { "fxCrushDownsample", 4.0f }, { "fxCrushMix", 40.0f } } },
        { "FX chorus", { { "fxChorusOn", 1.0f } } },
        { "flanger", { { "fxFlangerOn", 1.0f } } },
        { "phaser", { { "fxPhaserOn", 1.0f } } },
        { "tremolo", { { "fxTremOn", 1.0f }, { "fxTremShape", 30.0f }, { "fxTremStereo", 50.0f } } },
        { "doubler", { { "fxDoublerOn", 1.0f } } },
        { "widener", { { "fxWidenOn", 1.0f }, { "fxWidenHaas", 8.0f } } },
    };
    return stages;
}

SoundSetting stageAlone (const Stage& stage)
{
    auto s = bareFrame();
    // Values are appended, not replaced: for the low/high cut, lowCut is listed twice, first 20,
    // then 90. The stage's amount takes effect only if the list is applied in order.
    for (const auto& v : stage.values)
        s.values.push_back (v);
    return s;
}

SoundSetting everythingOn()
{
    auto s = bareFrame();
    // Between stages only colorOn repeats, and with 1 each time, so no stage overrides another's
    // amount.
    for (const auto& stage : chainStages())
        for (const auto& v : stage.values)
            s.values.push_back (v);
    return s;
}
} // namespace corvane::bench
