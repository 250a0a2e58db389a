/*
 * Gathers the memory figures from two sources: the heap growth around building and preparing a
 * processor in this process, and the peak resident size of programs run as children. measureMemory
 * measures an instance at 48 kHz twice before the one at 192 kHz, so set-up done once per process
 * lands in the first figure and not in the second. The render figures stay at -1 when a program is
 * absent or fails.
 */
#include "tools/bench/BenchRegistry.h"
#include "tools/heap/HeapCounter.h"

#include "plugin/CorvaneProcessor.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace corvane::bench
{
namespace
{
struct InstanceBytes
{
    std::int64_t counted = 0, heap = 0, allocations = 0;
};

InstanceBytes measureInstance (double sampleRate)
{
    InstanceBytes result;
    // Declared outside the counter's scope so that the processor is still alive when the heap is
    // read again; destroyed any earlier, its release would cancel the growth being measured.
    std::unique_ptr<CorvaneProcessor> processor;
    const auto heapBefore = HeapCounter::heapInUse();
    {
        HeapCounter counter;
        processor = std::make_unique<CorvaneProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, 512);
        processor->prepareToPlay (sampleRate, 512);
        result.counted = counter.netBytes();
        result.allocations = (std::int64_t) counter.allocations();
    }
    result.heap = HeapCounter::heapInUse() - heapBefore;
    return result;
}

// Runs a program with its output discarded; returns its peak resident size in KiB, or -1.
long peakResidentKb (const juce::File& program, const juce::StringArray& arguments)
{
    std::vector<std::string> args { program.getFullPathName().toStdString() };
    for (const auto& a : arguments)
        args.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    // execv finds the end of the list by this null pointer. The other entries point into the
    // strings of args, so args must not change from here on.
    argv.push_back (nullptr);

    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        const int devNull = open ("/dev/null", O_WRONLY);
        if (devNull >= 0)
        {
            dup2 (devNull, 1);
            dup2 (devNull, 2);
        }
        execv (argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent by fork. Reached
        // only if execv fails; the non-zero status makes the parent return -1.
        _exit (127);
    }

    int status = 0;
    rusage usage {};
    // wait4 gives the usage of this one child. A running maximum over all children would let the
    // render's peak leak into the later --version baseline.
    if (wait4 (child, &status, 0, &usage) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return -1;
    return usage.ru_maxrss;
}
} // namespace

MemoryFigures measureMemory()
{
    MemoryFigures figures;
    figures.firstInstance48k = measureInstance (48000.0).counted;
    const auto second = measureInstance (48000.0);
    figures.instance48k = second.counted;
    figures.heapCheck48k = second.heap;
    figures.allocations48k = second.allocations;
    figures.instance192k = measureInstance (192000.0).counted;

    // The demo: a generated six-second phrase rendered through "Brackwell".
    const juce::File render (CORVANE_RENDER_PATH), voice (CORVANE_VOICE_PATH);
    // An unused name is picked, so the recursive delete below removes only what this run wrote.
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("corvane-bench", {});
    if (render.existsAsFile() && voice.existsAsFile() && folder.createDirectory())
    {
        const auto phrase = folder.getChildFile ("voice.wav");
        if (peakResidentKb (voice, { phrase.getFullPathName(), "--seconds", "6" }) >= 0)
        {
            figures.renderPeakKb = peakResidentKb (render, { "--preset", "Brackwell", phrase.getFullPathName(), "-o",
                                                             folder.getChildFile ("voice-brackwell.wav").getFullPathName() });
            figures.renderBaselineKb = peakResidentKb (render, { "--version" });
        }
        folder.deleteRecursively();
    }
    return figures;
}
} // namespace corvane::bench
