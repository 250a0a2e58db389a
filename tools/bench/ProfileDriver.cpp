// corvane-profile: one processor setting over a short stretch of speech material, for
// instruction counts under callgrind (the bench's timings are too noisy to compare small
// changes). Counting is switched on around the measured work only: the automation and the
// processor's processBlock, block by block, not the rig's copying of the material.
//
//   valgrind --tool=callgrind --collect-atstart=no --instr-atstart=no
//       corvane-profile "Brackwell" 2 48000 2 512
//
// Positional arguments: setting, seconds, sample rate, channels, block size. The setting is
// a factory preset name, "everything on", or a stage name from the bench (run on the bare
// frame). Options:
//   --automate       every parameter that is not a switch moves continuously, as in the
//                    bench's automation rows
//   --instances=N    N instances of the setting in one process, each given one block in
//                    turn as a host does; prints the heap each instance holds
//   --construct      counts constructing an instance, preparing it and giving it the
//                    setting's state block instead of processing (a second instance, so
//                    the process's one-time set-up stays out)
//   --list-presets   prints the factory presets' names, one a line, and exits
//   --material=FILE  speech from a WAV file at the row's rate instead of the generated material
//   --dump=FILE      writes the first instance's output to FILE as raw interleaved 32-bit
//                    floats, so two builds can be compared bit for bit (cmp)
//
// The last line is for scripts: "frames=F instances=N bytes-per-instance=B".

#include "presets/FactoryPresets.h"
#include "tools/bench/BenchSettings.h"
#include "tools/bench/ProcessorRig.h"

#include <malloc.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace corvane;
using namespace corvane::bench;

SoundSetting settingNamed (const juce::String& name)
{
    if (name == "everything on")
        return everythingOn();
    for (const auto& stage : chainStages())
        if (stage.name == name)
            return stageAlone (stage);
    return { name, {} };
}

// Heap in use by the whole process, by the C library's count.
std::int64_t heapInUse() noexcept
{
    const auto info = mallinfo2();
    return (std::int64_t) info.uordblks + (std::int64_t) info.hblkhd;
}

void startCounting()
{
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;
}

void stopCounting()
{
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_STOP_INSTRUMENTATION;
}

void construct (const SoundSetting& setting, const RigOptions& options)
{
    juce::MemoryBlock state;
    {
        CorvaneProcessor source;
        applySetting (source, setting);
        source.getStateInformation (state);
    }

    auto makeOne = [&] {
        auto p = std::make_unique<CorvaneProcessor>();
        setChannels (*p, options.numChannels);
        p->setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
        p->prepareToPlay (options.sampleRate, options.blockSize);
        p->setStateInformation (state.getData(), (int) state.getSize());
        return p;
    };

    auto first = makeOne();
    startCounting();
    auto second = makeOne();
    stopCounting();
    std::printf ("frames=0 instances=1 bytes-per-instance=0\n");
}
} // namespace

int main (int argc, char** argv)
{
    bool automate = false, constructOnly = false;
    int instances = 1;
    const char* dumpPath = nullptr;
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--list-presets") == 0)
        {
            for (const auto& preset : getFactoryPresets())
                std::printf ("%s\n", preset.name.toRawUTF8());
            return 0;
        }
        if (std::strcmp (argv[i], "--automate") == 0)
            automate = true;
        else if (std::strcmp (argv[i], "--construct") == 0)
            constructOnly = true;
        else if (std::strncmp (argv[i], "--dump=", 7) == 0)
            dumpPath = argv[i] + 7;
        else if (std::strncmp (argv[i], "--material=", 11) == 0)
            ProcessorRig::useMaterialFile (juce::File (juce::String::fromUTF8 (argv[i] + 11)));
        else if (std::strncmp (argv[i], "--instances=", 12) == 0)
            instances = juce::jmax (1, std::atoi (argv[i] + 12));
        else
            positional.push_back (argv[i]);
    }

    const juce::String name = positional.size() > 0 ? juce::String::fromUTF8 (positional[0]) : juce::String ("Brackwell");
    const double seconds = positional.size() > 1 ? std::atof (positional[1]) : 1.0;
    RigOptions options;
    if (positional.size() > 2)
        options.sampleRate = std::atof (positional[2]);
    if (positional.size() > 3)
        options.numChannels = std::atoi (positional[3]);
    if (positional.size() > 4)
        options.blockSize = std::atoi (positional[4]);

    juce::ScopedJuceInitialiser_GUI juce;
    const auto setting = settingNamed (name);

    if (constructOnly)
    {
        construct (setting, options);
        return 0;
    }

    ProcessorRig::speech (options.sampleRate, options.numChannels);

    std::vector<std::unique_ptr<ProcessorRig>> rigs;
    const auto heapBefore = heapInUse();
    for (int i = 0; i < instances; ++i)
    {
        rigs.push_back (std::make_unique<ProcessorRig> (setting, options));
        if (automate)
            ParameterAutomation::attach (*rigs.back());
    }
    const auto bytesPerInstance = (heapInUse() - heapBefore) / instances;

    std::unique_ptr<FILE, int (*) (FILE*)> dump (nullptr, &std::fclose);
    std::vector<float> interleaved;
    if (dumpPath != nullptr)
    {
        dump.reset (std::fopen (dumpPath, "wb"));
        if (dump == nullptr)
        {
            std::fprintf (stderr, "cannot write %s\n", dumpPath);
            return 1;
        }
        interleaved.resize ((size_t) (options.blockSize * options.numChannels));
        rigs.front()->afterBlock = [&] (const juce::AudioBuffer<float>& b) {
            for (int i = 0; i < b.getNumSamples(); ++i)
                for (int ch = 0; ch < b.getNumChannels(); ++ch)
                    interleaved[(size_t) (i * b.getNumChannels() + ch)] = b.getSample (ch, i);
            std::fwrite (interleaved.data(), sizeof (float), (size_t) (b.getNumSamples() * b.getNumChannels()), dump.get());
        };
    }

    const double blockSeconds = options.blockSize / options.sampleRate;
    const int blocks = juce::jmax (1, (int) std::ceil (seconds / blockSeconds));
    int frames = 0;

    // Counted: the automation and the processor, each block; not the rig's copying of the
    // material into the block.
    for (auto& rig : rigs)
    {
        rig->enterProcessing = [] { CALLGRIND_TOGGLE_COLLECT; };
        rig->leaveProcessing = [] { CALLGRIND_TOGGLE_COLLECT; };
    }
    CALLGRIND_START_INSTRUMENTATION;
    for (int b = 0; b < blocks; ++b)
        for (auto& rig : rigs)
            frames += rig->process (blockSeconds * 0.5); // one block each
    CALLGRIND_STOP_INSTRUMENTATION;

    std::printf ("%s: %d block(s) of %d samples at %.0f Hz, %d channel(s), %d instance(s)\n", name.toRawUTF8(), blocks,
                 options.blockSize, options.sampleRate, options.numChannels, instances);
    std::printf ("frames=%d instances=%d bytes-per-instance=%lld\n", frames / instances, instances, (long long) bytesPerInstance);
    return 0;
}
