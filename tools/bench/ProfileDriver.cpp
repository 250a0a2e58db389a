// corvane-profile: one processor setting over a short stretch of speech material, for
// instruction counts under callgrind (the bench's timings are too noisy to compare small
// changes). Counting is switched on around the measured blocks only.
//
//   valgrind --tool=callgrind --collect-atstart=no corvane-profile "Brackwell" 1 48000 2 512
//
// The setting is a factory preset name, "everything on", or a stage name from the bench
// (run on the bare frame).

#include "tools/bench/BenchSettings.h"
#include "tools/bench/ProcessorRig.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    using namespace corvane::bench;

    const juce::String name = argc > 1 ? juce::String (argv[1]) : juce::String ("Brackwell");
    const double seconds = argc > 2 ? std::atof (argv[2]) : 1.0;

    RigOptions options;
    if (argc > 3)
        options.sampleRate = std::atof (argv[3]);
    if (argc > 4)
        options.numChannels = std::atoi (argv[4]);
    if (argc > 5)
        options.blockSize = std::atoi (argv[5]);

    SoundSetting setting { name, {} };
    if (name == "everything on")
        setting = everythingOn();
    for (const auto& stage : chainStages())
        if (stage.name == name)
            setting = stageAlone (stage);

    juce::ScopedJuceInitialiser_GUI juce;
    ProcessorRig rig (setting, options);
    ProcessorRig::speech (options.sampleRate, options.numChannels);

    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;
    const int frames = rig.process (seconds);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_STOP_INSTRUMENTATION;

    std::printf ("%s: %d frames at %.0f Hz, %d channel(s), %d-sample blocks\n", name.toRawUTF8(), frames,
                 options.sampleRate, options.numChannels, options.blockSize);
    return 0;
}
