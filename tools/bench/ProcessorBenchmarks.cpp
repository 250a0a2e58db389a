/*
 * Registers the benchmarks that time the processor: presets, a grid of rates, channel counts and
 * block sizes, single stages, a burst against silence, and static against moving parameters. Each
 * registration captures its name, setting and options by value, because the framework runs the
 * body later. The body then gets a rig from rigFor, pushes audio through it in the timed loop and
 * hands the frame count to finish. The name is also the key under which the rig is kept, so
 * different settings must not share one.
 */
#include "presets/FactoryPresets.h"
#include "tools/bench/BenchRegistry.h"
#include "tools/bench/BenchSettings.h"
#include "tools/bench/ProcessorRig.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace corvane::bench
{
namespace
{
// Audio per call of process, which rounds up to whole blocks: at 48 kHz and 512 samples, 12000 /
// 512 = 23.4 becomes 24 blocks, or 12288 frames. Frame counts are therefore taken from the return
// value, not from this constant.
constexpr double secondsPerIteration = 0.25;

// Shows a decimal only when the rate is not a whole number of kHz: 48000 gives "48k", 44100 gives
// "44.1k".
std::string rateText (double sampleRate)
{
    return juce::String (sampleRate / 1000.0, sampleRate == std::floor (sampleRate / 1000.0) * 1000.0 ? 0 : 1).toStdString() + "k";
}

// Benchmarks are run several times in a row (iteration estimate, repetitions); the rig of the
// current one is kept so that its set-up is paid once.
ProcessorRig& rigFor (const std::string& name, const SoundSetting& setting, const RigOptions& options)
{
    static std::string currentName;
    static std::unique_ptr<ProcessorRig> rig;
    // Only the name is compared; a changed setting or option under the same name would still get
    // the old rig.
    if (rig == nullptr || currentName != name)
    {
        // The old rig goes first, so two processors are not held in memory while the new one is
        // built.
        rig.reset();
        rig = std::make_unique<ProcessorRig> (setting, options);
        currentName = name;
    }
    return *rig;
}

void finish (benchmark::State& state, std::int64_t frames, double sampleRate)
{
    state.SetItemsProcessed (frames);
    // kAvgIterations divides by the iteration count, so this column shows frames per iteration,
    // while the items processed above give frames per second.
    state.counters["frames"] = benchmark::Counter ((double) frames, benchmark::Counter::kAvgIterations);
    state.counters["sampleRate"] = sampleRate;
}

// With `automated`, the parameters move before every block as a host's automation moves them.
void registerProcess (const std::string& name, SoundSetting setting, RigOptions options, bool automated = false)
{
    benchmark::RegisterBenchmark (name.c_str(), [name, setting, options, automated] (benchmark::State& state) {
        auto& rig = rigFor (name, setting, options);
        // A kept rig already has its hooks on later runs. Attaching again would take the
        // parameters' momentarily displaced values as new centres, and the sweep would drift from
        // the setting.
        if (automated && ! rig.beforeBlock)
            ParameterAutomation::attach (rig);
        std::int64_t frames = 0;
        for (auto _ : state)
            frames += rig.process (secondsPerIteration);
        finish (state, frames, options.sampleRate);
    })->Unit (benchmark::kMillisecond)
        ->ComputeStatistics ("min", fastest);
}

// Silence right after a loud burst against the burst itself.
void registerDenormal (const std::string& settingName, SoundSetting setting)
{
    const RigOptions options;
    const auto burstName = "denormal/" + settingName + "/burst";
    benchmark::RegisterBenchmark (burstName.c_str(), [burstName, setting, options] (benchmark::State& state) {
        auto& rig = rigFor (burstName, setting, options);
        // Fetched before the loop so that generating the material on first use is not timed.
        const auto& loud = ProcessorRig::burst (options.sampleRate, options.numChannels);
        std::int64_t frames = 0;
        for (auto _ : state)
            frames += rig.process (secondsPerIteration, loud);
        finish (state, frames, options.sampleRate);
    })->Unit (benchmark::kMillisecond)
        ->ComputeStatistics ("min", fastest);

    const auto silenceName = "denormal/" + settingName + "/silence after burst";
    benchmark::RegisterBenchmark (silenceName.c_str(), [silenceName, setting, options] (benchmark::State& state) {
        auto& rig = rigFor (silenceName, setting, options);
        const auto& loud = ProcessorRig::burst (options.sampleRate, options.numChannels);
        const auto& quiet = ProcessorRig::silence (options.sampleRate, options.numChannels);
        std::int64_t frames = 0;
        for (auto _ : state)
        {
            // The burst is needed to excite the tails anew in each iteration, but its time is
            // paused and its frames are not counted. Only the eight quiet calls count: 8 x 24
            // blocks of 512 make 98304 frames at 48 kHz.
            state.PauseTiming();
            rig.process (0.5, loud);
            state.ResumeTiming();
            // The two seconds after the burst: tails ring down through the denormal range.
            for (int k = 0; k < 8; ++k)
                frames += rig.process (secondsPerIteration, quiet);
        }
        finish (state, frames, options.sampleRate);
    })->Unit (benchmark::kMillisecond)
        ->ComputeStatistics ("min", fastest);
}

// Two names mean two rigs, so the static case runs without hooks and its difference from the
// automated one is the cost of moving the parameters.
void registerAutomation (const std::string& settingName, SoundSetting setting)
{
    const RigOptions options;
    registerProcess ("automation/" + settingName + "/static", setting, options);

    registerProcess ("automation/" + settingName + "/automated", setting, options, true);
}
} // namespace

namespace names
{
// Builds for example "processor/Brackwell/44.1k/mono/64". The summary shares this function, so the
// format can change here without the two sides drifting apart; any channel count other than 1
// reads as stereo.
std::string processor (const std::string& setting, double sampleRate, int numChannels, int blockSize)
{
    return "processor/" + setting + "/" + rateText (sampleRate) + "/" + (numChannels == 1 ? "mono" : "stereo") + "/" + std::to_string (blockSize);
}

std::string stage (const std::string& stage) { return "stage/" + stage; }
} // namespace names

int numStages() { return (int) chainStages().size(); }
// The index is not checked: it must lie in 0 to numStages() - 1.
std::string stageName (int index) { return chainStages()[(size_t) index].name.toStdString(); }

// The grid gives 3 rates x 2 channel counts x 5 block sizes = 30 cases for each of its two
// settings, less the reference case, so 29 are registered.
void registerProcessorBenchmarks()
{
    const RigOptions reference; // 48 kHz, stereo, 512

    // The reference case for every factory preset and for everything on.
    for (const auto& preset : getFactoryPresets())
        registerProcess (names::processor (preset.name.toStdString(), 48000.0, 2, 512), { preset.name, {} }, reference);
    // The grid below leaves out 48 kHz, stereo, 512 because this line already registers that case
    // under the same name.
    registerProcess (names::processor (names::everything, 48000.0, 2, 512), everythingOn(), reference);

    // Rates, block sizes and channel counts.
    for (const auto& [settingName, setting] : { std::pair<std::string, SoundSetting> { "Brackwell", { "Brackwell", {} } },
                                                std::pair<std::string, SoundSetting> { names::everything, everythingOn() } })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int channels : { 1, 2 })
                for (int block : { 32, 64, 128, 512, 2048 })
                    if (! (rate == 48000.0 && channels == 2 && block == 512))
                        registerProcess (names::processor (settingName, rate, channels, block), setting, { rate, block, channels });

    // Each stage alone, over the bare frame.
    registerProcess (names::frameOnly, bareFrame(), reference);
    for (const auto& stage : chainStages())
        registerProcess (names::stage (stage.name.toStdString()), stageAlone (stage), reference);

    registerDenormal ("Brackwell", { "Brackwell", {} });
    registerDenormal (names::everything, everythingOn());

    registerAutomation ("Brackwell", { "Brackwell", {} });
    registerAutomation (names::everything, everythingOn());
}
} // namespace corvane::bench
