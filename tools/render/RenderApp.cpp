#include "tools/render/RenderApp.h"

#include "CorvaneVersion.h"
#include "tools/render/AudioFileIO.h"
#include "tools/render/FileRender.h"
#include "tools/render/LoudnessMeter.h"
#include "tools/render/OutputFiles.h"
#include "tools/render/PendingFiles.h"
#include "tools/render/ProcessorSetup.h"
#include "tools/render/ProgressDisplay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#if ! JUCE_WINDOWS
 #include <sys/resource.h>
#endif

namespace corvane
{
namespace
{
// Standard output can fail (a closed pipe, a full disk): said once on standard error, and the
// run then ends with status 1 although the renders go on.
bool outputFailed = false;

void printOut (const juce::String& text)
{
    if (outputFailed)
        return;
    errno = 0;
    if (std::fputs (text.toRawUTF8(), stdout) < 0 || std::fflush (stdout) != 0)
    {
        outputFailed = true;
        std::fprintf (stderr, "corvane-render: error: cannot write to standard output (%s)\n", std::strerror (errno != 0 ? errno : EIO));
        std::fflush (stderr);
    }
}

void printError (const juce::String& message)
{
    std::fprintf (stderr, "corvane-render: error: %s\n", message.toRawUTF8());
    std::fflush (stderr);
}

void printWarning (const juce::String& message)
{
    std::fprintf (stderr, "corvane-render: warning: %s\n", message.toRawUTF8());
    std::fflush (stderr);
}

// The extensions the output formats are named by; anything else goes out as WAV.
juce::File outputInFolder (const juce::File& folder, const juce::File& input)
{
    const auto inFolder = folder.getChildFile (input.getFileName());
    return findOutputFormat (inFolder) != nullptr ? inFolder : folder.getChildFile (input.getFileNameWithoutExtension() + ".wav");
}

// Mistakes in what the command line asks of the outputs, found before any file is read.
juce::String checkOutputChoice (const RenderOptions& options, const juce::File& output)
{
    auto* format = findOutputFormat (output);
    if (format == nullptr)
        return output.getFullPathName() + ": unsupported output type '" + output.getFileExtension() + "' (use " + outputTypeList() + ")";
    if (options.depth == OutputDepth::float32 && ! format->getPossibleBitDepths().contains (32))
        return output.getFullPathName() + ": " + format->getFormatName() + " output cannot hold 32-bit float samples; use .wav or --bits 24";
    return {};
}

// Each render holds up to three files open (the input, the output and, with --peak-limit, its
// staging file); the rest of the process keeps a few more.
int parallelRendersWithinFileLimit()
{
#if JUCE_WINDOWS
    return 512; // the C runtime's own limit on open descriptors is far above any --jobs
#else
    rlimit limit {};
    if (::getrlimit (RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    int open = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories))
    {
        juce::ignoreUnused (entry);
        ++open;
    }
    const auto spare = (juce::int64) limit.rlim_cur - juce::jmax (open, 3) - 8;
    return (int) juce::jmax ((juce::int64) 1, spare / 3);
#endif
}

struct Job
{
    juce::File input, output;
    juce::String planError;
};

struct Running
{
    std::unique_ptr<FileRender> render;
    std::thread thread;
};
} // namespace

int runRenderApp (const juce::StringArray& args)
{
    const auto parsed = parseRenderOptions (args);
    if (! parsed.ok)
    {
        printError (parsed.error);
        return exitUsage;
    }
    const auto& options = parsed.options;

    if (options.help)
    {
        printOut (renderHelpText());
        return exitOk;
    }
    if (options.version)
    {
        printOut (juce::String ("corvane-render ") + CORVANE_PLUGIN_VERSION + "\n");
        return exitOk;
    }
    if (options.listParams)
        printOut (parameterListText());
    if (options.listPresets)
    {
        CorvaneProcessor processor;
        printOut (presetListText (processor));
    }
    if (options.isInfoRequest())
        return exitOk;

    // The sound options are the same for every file: check them once, before any file is touched.
    {
        CorvaneProcessor probe;
        juce::String error;
        juce::StringArray warnings;
        if (! applySoundOptions (probe, options, error, &warnings))
        {
            printError (error);
            return exitUsage;
        }
        for (const auto& w : warnings)
            printWarning (w);
    }
    const auto sound = options.quiet ? juce::String() : describeSound (options);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto outDir = options.outputDir.isNotEmpty() ? cwd.getChildFile (options.outputDir) : juce::File();

    std::vector<Job> jobs;
    juce::Array<juce::File> inputs;
    for (const auto& name : options.inputs)
        inputs.add (cwd.getChildFile (name));

    juce::Array<juce::File> plannedOutputs;
    for (const auto& in : inputs)
    {
        Job job;
        job.input = in;
        job.output = options.outputFile.isNotEmpty() ? cwd.getChildFile (options.outputFile) : outputInFolder (outDir, in);
        if (const auto mistake = checkOutputChoice (options, job.output); mistake.isNotEmpty())
        {
            printError (mistake);
            return exitUsage;
        }
        if (plannedOutputs.contains (job.output))
            job.planError = job.output.getFullPathName() + ": another input already writes this output";
        else
            for (const auto& other : inputs)
                if (other != in && other == job.output)
                    job.planError = job.output.getFullPathName() + ": output would overwrite the input " + other.getFileName();
        plannedOutputs.add (job.output);
        jobs.push_back (job);
    }

    if (outDir != juce::File())
    {
        if (outDir.existsAsFile())
        {
            printError ("--out-dir: " + outDir.getFullPathName() + " is a file, not a folder");
            return exitUsage;
        }
        if (! outDir.isDirectory() && ! outDir.createDirectory())
        {
            printError ("--out-dir: cannot create " + outDir.getFullPathName());
            return exitFailed;
        }
    }

    PendingFiles::installSignalHandlers();

    // Temporaries that an earlier run could not remove (a power cut, SIGKILL).
    {
        juce::Array<juce::File> folders;
        for (const auto& job : jobs)
            folders.addIfNotAlreadyThere (resolveOutputTarget (job.output).getParentDirectory());
        for (const auto& folder : folders)
            removeStaleParts (folder);
    }

    const int wanted = options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus();
    const int maxParallel = juce::jlimit (1, (int) jobs.size(), juce::jmin (wanted, parallelRendersWithinFileLimit()));
    ProgressDisplay progress (! options.quiet);
    std::vector<Running> running;
    juce::WaitableEvent wake;
    int failures = 0;
    bool anyClipped = false;
    size_t next = 0;

    auto report = [&] (const juce::String& error) {
        progress.clearLine();
        printError (error);
        ++failures;
    };

    while (next < jobs.size() || ! running.empty())
    {
        if (PendingFiles::stopRequested())
        {
            // The renders leave their loops; destroying them closes and removes their files.
            for (auto& r : running)
                r.thread.join();
            running.clear();
            progress.clearLine();
            printError ("interrupted; no partial output was left");
            return exitInterrupted;
        }

        while (next < jobs.size() && (int) running.size() < maxParallel)
        {
            const auto& job = jobs[next++];
            if (job.planError.isNotEmpty())
            {
                report (job.planError);
                continue;
            }
            auto render = std::make_unique<FileRender> (options, job.input, job.output);
            juce::String error;
            if (! render->open (error))
            {
                report (error);
                continue;
            }
            auto* r = render.get();
            running.push_back ({ std::move (render), std::thread ([r, &wake] {
                                     r->run();
                                     wake.signal();
                                 }) });
        }

        if (running.empty())
            continue;

        wake.wait (100);

        for (auto it = running.begin(); it != running.end();)
        {
            if (! it->render->isDone())
            {
                ++it;
                continue;
            }
            if (PendingFiles::stopRequested())
                break; // a render cut short is not finished; the loop's start cleans up
            it->thread.join();
            juce::String error;
            const bool finished = it->render->finish (error);
            progress.clearLine();
            if (finished && ! options.quiet)
                printOut (it->render->getSummary (sound));
            for (const auto& w : it->render->getWarnings())
                printWarning (w);
            if (finished)
                anyClipped = anyClipped || it->render->getClippedSamples() > 0;
            else
                report (error);
            it = running.erase (it); // the processor is destroyed here, on the message thread
        }

        std::vector<FileRender*> active;
        for (auto& r : running)
            active.push_back (r.render.get());
        progress.update (active);
    }
    progress.clearLine();

    if (! options.quiet && ! LoudnessMeter::isAvailable())
        std::fprintf (stderr, "corvane-render: loudness not measured (built without libebur128)\n");

    if (failures > 0 || outputFailed)
        return exitFailed;
    return options.failOnClip && anyClipped ? exitClipped : exitOk;
}
} // namespace corvane
