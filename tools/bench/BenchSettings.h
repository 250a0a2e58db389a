#pragma once

#include "tools/bench/ProcessorRig.h"

namespace corvane::bench
{
struct Stage
{
    juce::String name;
    ParameterValues values; // applied on top of the bare frame
};

// Every module and rack effect off: what remains is the frame (gains, copies, meters).
SoundSetting bareFrame();

// Each stage of the chain with a typical amount; the union of them is "everything on".
const std::vector<Stage>& chainStages();

SoundSetting stageAlone (const Stage& stage);
SoundSetting everythingOn();
} // namespace corvane::bench
