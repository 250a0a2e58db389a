// corvane-bench: speed, scaling and memory of the processor and the editor, printed as one
// table of figures against their targets and written as JSON.
//
//   corvane-bench [--json=FILE] [any Google Benchmark flag]

#include "tools/bench/BenchRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>

namespace corvane::bench
{
namespace
{
// Figures are kept per iteration and converted on demand. An iteration of 51200 ns over 512 frames
// is 100 ns a frame, and at 48000 Hz that is 1e9 / (100 * 48000), about 208 times real time. A
// benchmark without a frames counter keeps 0 there, and both per-frame figures then return 0
// instead of dividing by zero.
struct Result
{
    double cpuNsPerIteration = 0.0;
    double framesPerIteration = 0.0;
    double sampleRate = 0.0;

    double nsPerFrame() const { return framesPerIteration > 0.0 ? cpuNsPerIteration / framesPerIteration : 0.0; }
    double realTimeFactor() const { return nsPerFrame() > 0.0 ? 1.0e9 / (nsPerFrame() * sampleRate) : 0.0; }
    double milliseconds() const { return cpuNsPerIteration * 1.0e-6; }
};

// Keeps every run (the fastest repetition when repetitions are asked for) and shows progress on stderr,
// so that standard output carries only the final table.
class Collector : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext (const Context&) override { return true; }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            // A failed run is reported but not stored; if no other run of that name succeeds, its
            // table rows drop out.
            if (run.error_occurred)
            {
                std::cerr << "  " << run.benchmark_name() << ": " << run.error_message << "\n";
                continue;
            }

            // Single runs pass, and of the aggregates only the one named min does; others, such as
            // the mean, are dropped. The flag then picks the map to store in.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.run_type == Run::RT_Aggregate && ! median)
                continue;

            Result r;
            // The library gives CPU time per iteration in the benchmark's own unit. Dividing by
            // the unit's multiplier gives seconds: 2.5 ms is 2.5 / 1e3 s, or 2.5e6 ns.
            r.cpuNsPerIteration = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit) * 1.0e9;
            if (auto it = run.counters.find ("frames"); it != run.counters.end())
                r.framesPerIteration = it->second.value;
            if (auto it = run.counters.find ("sampleRate"); it != run.counters.end())
                r.sampleRate = it->second.value;

            // The bare function name lacks the suffixes the library adds for arguments or
            // repetitions, so it can be matched with the names that summarise looks up. With
            // repetitions a name arrives several times; it enters the order once, and a later
            // single run replaces the earlier one.
            const auto& name = run.run_name.function_name;
            if (medians.count (name) == 0 && singles.count (name) == 0)
                order.push_back (name);
            (median ? medians : singles)[name] = r;
            std::cerr << "  " << name << (median ? " (fastest repetition)" : "") << "\n";
        }
    }

    // The fastest repetition wins over a single run, which serves when no such aggregate was
    // reported. An empty result means that the benchmark failed or did not run, for instance
    // because a filter left it out.
    std::optional<Result> find (const std::string& name) const
    {
        if (auto it = medians.find (name); it != medians.end())
            return it->second;
        if (auto it = singles.find (name); it != singles.end())
            return it->second;
        return std::nullopt;
    }

    // In the order they ran, which is the order they were registered in.
    const std::vector<std::string>& namesInOrder() const noexcept { return order; }

private:
    std::map<std::string, Result> medians, singles;
    std::vector<std::string> order;
};

juce::String fixed (double v, int decimals) { return juce::String (v, decimals); }

// Takes the text after the colon in the first model name line. Where the file or that line is
// absent, no line matches and the framework's own answer is used.
juce::String cpuModel()
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/cpuinfo").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith ("model name"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return juce::SystemStats::getCpuModel();
}

// The one table, with its rows also collected for the JSON file.
class Table
{
public:
    void section (const juce::String& title)
    {
        rows.push_back ({ "**" + title + "**", {}, {}, {} });
    }

    // Adds a printed row and, if number is given, a JSON entry as well. The printed value is text
    // already rounded, while number keeps full precision. An absent met leaves the result cell
    // blank, which sets a figure without a limit apart from one that missed it.
    void row (const juce::String& measurement, const juce::String& value, const juce::String& target = {}, std::optional<bool> met = std::nullopt,
              std::optional<double> number = std::nullopt, const juce::String& unit = {})
    {
        rows.push_back ({ measurement, value, target, met ? (*met ? "met" : "MISSED") : juce::String() });
        if (number)
        {
            // The object is reference counted; the var made from it below takes ownership, so
            // there is no delete.
            auto* o = new juce::DynamicObject();
            o->setProperty ("measurement", measurement);
            o->setProperty ("value", *number);
            o->setProperty ("unit", unit);
            if (target.isNotEmpty())
                o->setProperty ("target", target);
            if (met)
                o->setProperty ("met", *met);
            figures.add (juce::var (o));
        }
    }

    void print() const
    {
        std::cout << "| Measurement | Figure | Target | Result |\n|---|---|---|---|\n";
        for (const auto& r : rows)
            std::cout << "| " << r[0] << " | " << r[1] << " | " << r[2] << " | " << r[3] << " |\n";
    }

    juce::Array<juce::var> figures;

private:
    std::vector<std::array<juce::String, 4>> rows;
};

juce::String processorFigure (const Result& r)
{
    return fixed (r.nsPerFrame(), 1) + " ns/frame, " + fixed (r.realTimeFactor(), 1) + "x real time";
}

// Adds no row if the benchmark has no result. Without minimumFactor the row carries neither target
// nor verdict. The factor is judged unrounded, so 99.96 prints as 100.0x real time yet misses a
// limit of 100.
void addProcessorRow (Table& table, const Collector& results, const std::string& name, const juce::String& label,
                      std::optional<double> minimumFactor = std::nullopt)
{
    const auto r = results.find (name);
    if (! r)
        return;
    std::optional<bool> met;
    juce::String target;
    if (minimumFactor)
    {
        target = ">= " + fixed (*minimumFactor, 0) + "x real time";
        met = r->realTimeFactor() >= *minimumFactor;
    }
    table.row (label, processorFigure (*r), target, met, r->realTimeFactor(), "x real time");
}

void addRatioRow (Table& table, const juce::String& label, std::optional<double> ratio, double limit, const juce::String& detail = {})
{
    if (! ratio)
        return;
    table.row (label, fixed (*ratio, 3) + (detail.isNotEmpty() ? " (" + detail + ")" : juce::String()), "<= " + fixed (limit, 2),
               *ratio <= limit, *ratio, "ratio");
}

// Cost of a relative to b. Between sample rates, perSecond multiplies by the frames in a second:
// 100 ns a frame at 96 kHz against 96 ns at 48 kHz is 9.6 ms against 4.608 ms per second of audio,
// a ratio of 2.08, though the frames alone differ by only 1.04. A zero cost for b gives no ratio,
// as it would be the divisor.
std::optional<double> costRatio (const Collector& results, const std::string& a, const std::string& b, bool perSecond = false)
{
    const auto ra = results.find (a), rb = results.find (b);
    if (! ra || ! rb || rb->nsPerFrame() <= 0.0)
        return std::nullopt;
    // Per second of audio (for rates), otherwise per sample frame.
    const double ca = ra->nsPerFrame() * (perSecond ? ra->sampleRate : 1.0);
    const double cb = rb->nsPerFrame() * (perSecond ? rb->sampleRate : 1.0);
    return ca / cb;
}

juce::String megabytes (std::int64_t bytes)
{
    return fixed ((double) bytes / 1.0e6, 2) + " MB (" + juce::String (bytes) + " bytes)";
}

// Builds the table section by section, then writes the same figures and the raw results as JSON.
// Rows for benchmarks without a result drop out, so a filtered run gives a shorter table.
void summarise (const Collector& results, const MemoryFigures& memory,
                const juce::File& jsonFile)
{
    Table table;
    const auto everything = names::everything;
    const auto ref = [] (const std::string& s) { return names::processor (s, 48000.0, 2, 512); };

    table.section ("Processor, 48 kHz stereo, 512-sample blocks (CPU time on one core)");
    addProcessorRow (table, results, ref ("Brackwell"), "\"Brackwell\"", 100.0);
    addProcessorRow (table, results, ref (everything), "everything on", 30.0);
    // Takes in the other settings run at the reference rate, channels and block size without
    // listing them here. The text between the first slash and /48k is the label:
    // processor/Foo/48k/stereo/512 becomes Foo. The two settings above are left out to avoid a
    // second row.
    for (const auto& name : results.namesInOrder())
        if (name.rfind ("processor/", 0) == 0 && name.find ("/48k/stereo/512") != std::string::npos
            && name != ref ("Brackwell") && name != ref (everything))
            addProcessorRow (table, results, name, "\"" + juce::String (name).fromFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("/48k", false, false) + "\"");

    for (const auto& setting : { std::string ("Brackwell"), everything })
    {
        table.section ("Scaling, " + juce::String (setting == everything ? "everything on" : "\"Brackwell\""));
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int channels : { 1, 2 })
                for (int block : { 32, 64, 128, 512, 2048 })
                {
                    const auto name = names::processor (setting, rate, channels, block);
                    addProcessorRow (table, results, name, fixed (rate / 1000.0, rate == 44100.0 ? 1 : 0) + " kHz " + (channels == 1 ? "mono" : "stereo") + ", " + juce::String (block));
                }
        addRatioRow (table, "64-sample against 512-sample blocks, per sample", costRatio (results, names::processor (setting, 48000.0, 2, 64), ref (setting)), 1.2);
        addRatioRow (table, "32-sample against 512-sample blocks, per sample", costRatio (results, names::processor (setting, 48000.0, 2, 32), ref (setting)), 1.2);
        // Twice the samples a second would give 2.0 at equal cost per frame; the limit leaves 5 %
        // above that.
        addRatioRow (table, "96 kHz against 48 kHz, per second of audio", costRatio (results, names::processor (setting, 96000.0, 2, 512), ref (setting), true), 2.1);
    }

    table.section ("Stages alone (over the bare frame), 48 kHz stereo 512");
    double sumOfStages = 0.0;
    // Cleared when a stage or the bare frame has no result, since a partial sum would make the
    // whole chain look too dear.
    bool allStages = true;
    const auto frame = results.find (names::frameOnly);
    if (frame)
        table.row ("frame only (gains, copies, meters)", processorFigure (*frame), {}, std::nullopt, frame->nsPerFrame(), "ns/frame");
    for (int i = 0; i < numStages(); ++i)
    {
        const auto r = results.find (names::stage (stageName (i)));
        if (! r || ! frame)
        {
            allStages = false;
            continue;
        }
        // Each stage was timed with the frame around it, so the frame's cost is taken off: 35 ns
        // with a 20 ns frame leaves 15 ns. Measuring noise can push a very cheap stage below zero.
        const double own = r->nsPerFrame() - frame->nsPerFrame();
        sumOfStages += own;
        table.row (juce::String (stageName (i)), fixed (own, 1) + " ns/frame over the frame (" + processorFigure (*r) + " with it)", {}, std::nullopt, own, "ns/frame");
    }
    if (allStages && frame)
    {
        // The frame counts once. With a frame of 20 ns and stages of 15 and 25 ns the sum is 60
        // ns, and a whole chain of 66 ns gives 1.1, within the limit of 1.15.
        const double sum = frame->nsPerFrame() + sumOfStages;
        table.row ("frame + sum of the stages", fixed (sum, 1) + " ns/frame", {}, std::nullopt, sum, "ns/frame");
        if (auto whole = results.find (ref (everything)))
            addRatioRow (table, "whole chain (everything on) against frame + sum of stages", whole->nsPerFrame() / sum, 1.15);
    }

    table.section ("Denormals and automation, 48 kHz stereo 512");
    for (const auto& setting : { std::string ("Brackwell"), everything })
    {
        const juce::String label = setting == everything ? "everything on" : "\"Brackwell\"";
        // A signal fading to silence can leave feedback paths with denormal numbers, which many
        // processors handle far more slowly. The ratio row below would show that: silence may cost
        // at most a tenth more than the burst.
        addProcessorRow (table, results, "denormal/" + setting + "/burst", label + ": loud burst");
        addProcessorRow (table, results, "denormal/" + setting + "/silence after burst", label + ": 2 s of silence after it");
        addRatioRow (table, label + ": silence after burst against burst", costRatio (results, "denormal/" + setting + "/silence after burst", "denormal/" + setting + "/burst"), 1.1);
        addProcessorRow (table, results, "automation/" + setting + "/static", label + ": static settings");
        addProcessorRow (table, results, "automation/" + setting + "/automated", label + ": every non-switch parameter automated");
        addRatioRow (table, label + ": automation against static", costRatio (results, "automation/" + setting + "/automated", "automation/" + setting + "/static"), 1.3);
    }

    table.section ("Memory");
    // The limit is tested on the byte count, not the rounded text: 2504000 bytes prints as 2.50 MB
    // and still misses.
    table.row ("one prepared instance, 48 kHz (512-sample blocks)", megabytes (memory.instance48k), "<= 2.5 MB", memory.instance48k <= 2500000, (double) memory.instance48k, "bytes");
    table.row ("  same, by the C library's heap count", megabytes (memory.heapCheck48k) + ", " + juce::String (memory.allocations48k) + " allocations", {}, std::nullopt, (double) memory.heapCheck48k, "bytes");
    table.row ("one prepared instance, 192 kHz", megabytes (memory.instance192k), {}, std::nullopt, (double) memory.instance192k, "bytes");
    table.row ("first instance in the process, 48 kHz (with one-time set-up)", megabytes (memory.firstInstance48k), {}, std::nullopt, (double) memory.firstInstance48k, "bytes");
    // A negative peak stands for no measurement. Otherwise the unit is 1024 bytes, so 51200 prints
    // as 50.0 MiB and goes to JSON as 52428800 bytes.
    if (memory.renderPeakKb >= 0)
        table.row ("corvane-render on the demo, peak resident", fixed ((double) memory.renderPeakKb / 1024.0, 1) + " MiB", {}, std::nullopt, (double) memory.renderPeakKb * 1024.0, "bytes");
    else
        table.row ("corvane-render on the demo, peak resident", "not measured (renderer did not run)");
    if (memory.renderBaselineKb >= 0)
        table.row ("  corvane-render --version, peak resident", fixed ((double) memory.renderBaselineKb / 1024.0, 1) + " MiB", {}, std::nullopt, (double) memory.renderBaselineKb * 1024.0, "bytes");

    table.section ("Editor (software renderer, one core)");
    const auto editorRow = [&] (const std::string& name, const juce::String& label, std::optional<double> limitMs) {
        if (auto r = results.find (name))
            table.row (label, fixed (r->milliseconds(), 3) + " ms", limitMs ? "<= " + fixed (*limitMs, 1) + " ms" : juce::String(),
                       limitMs ? std::optional<bool> (r->milliseconds() <= *limitMs) : std::nullopt, r->milliseconds(), "ms");
    };
    editorRow ("editor/full repaint 1200x640", "full repaint of the main page, 1200 x 640", 8.0);
    editorRow ("editor/full repaint 1800x960", "full repaint of the main page, 1800 x 960", std::nullopt);
    editorRow ("editor/tick", "tick with nothing changed", 0.3);
    editorRow ("editor/advanced frame", "advanced page animation frame (step + repaint of the pictures)", 3.0);
    if (auto r = results.find ("editor/audio frame with spectrum"))
    {
        // 30 frames a second: f ms a frame is 3 f % of a core.
        const auto percent = r->milliseconds() * 3.0;
        // The limit of 5 % is reached at 5 / 3, about 1.67 ms a frame.
        table.row ("audio running, spectrum on (BOTH): one frame", fixed (r->milliseconds(), 3) + " ms = " + fixed (percent, 2) + " % of a core at 30 fps",
                   "<= 5 % of a core", percent <= 5.0, percent, "percentOfCore");
    }

    std::cout << "\nCorvane benchmarks on " << cpuModel() << " (" << juce::SystemStats::getNumCpus() << " logical cores), one core used\n\n";
    table.print();

    auto* root = new juce::DynamicObject();
    root->setProperty ("cpu", cpuModel());
    root->setProperty ("figures", table.figures);
    juce::Array<juce::var> raw;
    for (const auto& name : results.namesInOrder())
    {
        // The lookup cannot come back empty, as a name enters the order only together with a
        // stored result.
        const auto r = *results.find (name);
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", juce::String (name));
        o->setProperty ("cpuMsPerIteration", r.milliseconds());
        if (r.framesPerIteration > 0.0)
        {
            o->setProperty ("nsPerFrame", r.nsPerFrame());
            o->setProperty ("realTimeFactor", r.realTimeFactor());
        }
        raw.add (juce::var (o));
    }
    root->setProperty ("benchmarks", raw);
    jsonFile.getParentDirectory().createDirectory();
    if (jsonFile.replaceWithText (juce::JSON::toString (juce::var (root))))
        std::cout << "\nJSON: " << jsonFile.getFullPathName() << "\n";
    else
        std::cerr << "could not write " << jsonFile.getFullPathName() << "\n";
}
} // namespace
} // namespace corvane::bench

// Redirects the home folder, sorts the arguments, then measures memory, runs the benchmarks and
// prints the summary, in that order. Unrecognised arguments end it with exit code 2 before a
// benchmark runs.
int main (int argc, char** argv)
{
    using namespace corvane::bench;

    // Presets go to a throw-away home, never the user's documents; no start-up hooks.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("corvane-bench-home", {});
    home.getChildFile ("Documents").createDirectory();
    // Both variables are replaced before the framework starts, because a path looked up earlier
    // could still lead to the real home.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
    for (const char* hook : { "CORVANE_PRESET", "CORVANE_SET", "CORVANE_OPEN_FX" })
        unsetenv (hook);

    juce::File jsonFile = juce::File::getCurrentWorkingDirectory().getChildFile ("out/bench.json");
    std::vector<char*> args;
    bool minTimeGiven = false, repetitionsGiven = false;
    for (int i = 0; i < argc; ++i)
    {
        // The program's own --json flag is taken out here, as the library would reject it as
        // unrecognised. argv[0] stays in the list, since the library expects the program name
        // first.
        const juce::String a (argv[i]);
        if (a.startsWith ("--json="))
        {
            jsonFile = juce::File::getCurrentWorkingDirectory().getChildFile (a.fromFirstOccurrenceOf ("=", false, false));
            continue;
        }
        minTimeGiven = minTimeGiven || a.startsWith ("--benchmark_min_time");
        repetitionsGiven = repetitionsGiven || a.startsWith ("--benchmark_repetitions");
        args.push_back (argv[i]);
    }
    // These defaults apply only to flags the user did not give. The strings are named variables
    // because args keeps raw pointers into them, which Initialize reads later.
    std::string minTime = "--benchmark_min_time=0.1", repetitions = "--benchmark_repetitions=5";
    if (! minTimeGiven)
        args.push_back (minTime.data());
    if (! repetitionsGiven)
        args.push_back (repetitions.data());
    int count = (int) args.size();

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;

        std::cerr << "memory...\n";
        // Comes before the benchmarks so that the figure for the first instance in the process is
        // not taken after they have built their own.
        const auto memory = measureMemory();

        registerProcessorBenchmarks();
        registerEditorBenchmarks();
        // Initialize removes the flags it knows from args and lowers count, so whatever remains
        // after the program name is unrecognised.
        benchmark::Initialize (&count, args.data());
        if (benchmark::ReportUnrecognizedArguments (count, args.data()))
            return 2;

        Collector collector;
        benchmark::RunSpecifiedBenchmarks (&collector);
        summarise (collector, memory, jsonFile);
        releaseEditorBenchmarks();
        benchmark::Shutdown();
    }
    home.deleteRecursively();
    return status;
}
