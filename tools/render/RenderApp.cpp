/*
 * Runs a whole batch on the calling thread, with one worker thread per file being rendered.
 * Arguments are parsed, the sound is tried on a probe processor, and each input becomes a Job;
 * mistakes in the command line end the run there, before any render starts. The main loop then
 * starts renders up to the parallel limit, joins and finishes those that are done, and stores each
 * result in the Outcome with the job's index. Results are printed in input order from those
 * outcomes, and the exit status is worked out from them at the end.
 */
#include "tools/render/RenderApp.h"

#include "CorvaneVersion.h"
#include "tools/render/AudioFileIO.h"
#include "tools/render/FileRender.h"
#include "tools/render/LoudnessMeter.h"
#include "tools/render/OutputFiles.h"
#include "tools/render/PendingFiles.h"
#include "tools/render/ProcessorSetup.h"
#include "tools/render/ProgressDisplay.h"
#include "tools/render/WindowsCommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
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
    // Cleared so that the message below cannot name an error left by an earlier call. If the
    // failed write sets no errno, EIO stands in for it.
    errno = 0;
    // Flushed on each call, so that a full disk or closed pipe shows up here and not at exit, when
    // the status could no longer change.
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
    // The name is tested with its own extension first. If findOutputFormat knows .flac but not
    // .mp3, take.flac keeps its name and take.mp3 goes out as take.wav.
    const auto inFolder = folder.getChildFile (input.getFileName());
    return findOutputFormat (inFolder) != nullptr ? inFolder : folder.getChildFile (input.getFileNameWithoutExtension() + ".wav");
}

// Mistakes in what the command line asks of the outputs, found before any file is read.
juce::String checkOutputChoice (const RenderOptions& options, const juce::File& output)
{
    // An empty string means no mistake. The format must be tested for null first, as the bit depth
    // check uses it.
    auto* format = findOutputFormat (output);
    if (format == nullptr)
        return output.getFullPathName() + ": unsupported output type '" + output.getFileExtension() + "' (use " + outputTypeList() + ")";
    if (options.depth == OutputDepth::float32 && ! format->getPossibleBitDepths().contains (32))
        return output.getFullPathName() + ": " + format->getFormatName() + " output cannot hold 32-bit float samples; use .wav or --bits 24";
    return {};
}

// The Windows device a file's name stands for; on other systems such names are files like any other.
juce::String reservedDeviceName (const juce::File& file)
{
#if JUCE_WINDOWS
    return windowsReservedDeviceName (file.getFileName());
#else
    juce::ignoreUnused (file);
    return {};
#endif
}

// Each render holds up to three files open (the input, the output and, with --peak-limit, its
// staging file); the rest of the process keeps a few more.
int parallelRendersWithinFileLimit()
{
#if JUCE_WINDOWS
    return 512; // the C runtime's own limit on open descriptors is far above any --jobs
#else
    rlimit limit {};
    // With no limit, or none that can be read, the largest int is returned and only --jobs, the
    // core count and the number of files bound the work.
    if (::getrlimit (RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    // Counts the descriptors in use now, inherited ones included. Where /proc does not exist the
    // count stays 0 and the minimum of 3 below takes its place.
    int open = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories))
    {
        juce::ignoreUnused (entry);
        ++open;
    }
    // With a limit of 256 and 4 files open, 256 - 4 - 8 leaves 244, enough for 81 renders of three
    // files each. A very low limit still allows one render.
    const auto spare = (juce::int64) limit.rlim_cur - juce::jmax (open, 3) - 8;
    return (int) juce::jmax ((juce::int64) 1, spare / 3);
#endif
}

// A job with a planError is never opened; it keeps its place in the list so that its error is
// printed in input order.
struct Job
{
    juce::File input, output;
    juce::String planError;
};

// The thread works through a plain pointer to the render, so it must be joined before an entry is
// erased; destroying a std::thread that is still joinable ends the program. The unique_ptr keeps
// the render at one address while the vector moves its entries.
struct Running
{
    size_t job;
    std::unique_ptr<FileRender> render;
    std::thread thread;
};

// What one file has to say, kept until every file before it has said its own.
struct Outcome
{
    bool ready = false, rendered = false, clipped = false;
    juce::String summary, error;
    juce::StringArray warnings;
    double lufs = 0.0, truePeakDb = 0.0;
};

// Values -16.0 and -14.2 with "LUFS" give "-16.0 to -14.2 LUFS", and equal values give a single
// number. Values that are not finite, as silence can give, are shown as "-inf".
juce::String spread (const std::vector<double>& values, const char* unit)
{
    if (values.empty())
        return "n/a";
    const auto [lo, hi] = std::minmax_element (values.begin(), values.end());
    auto text = [unit] (double v) { return std::isfinite (v) ? juce::String (v, 1) : juce::String ("-inf"); };
    return (*lo == *hi ? text (*lo) : text (*lo) + " to " + text (*hi)) + " " + unit;
}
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
        printOut (juce::String ("corvane-render ") + CORVANE_VERSION + "\n");
        return exitOk;
    }
    // Both lists can be asked for in one run; they are printed one after the other before the run
    // ends.
    if (options.listParams)
        printOut (parameterListText());
    if (options.listPresets)
    {
        CorvaneProcessor processor;
        printOut (presetListText (processor));
    }
    if (options.isInfoRequest())
        return exitOk;

    if (options.loudnessLufs && ! LoudnessMeter::isAvailable())
    {
        printError ("--loudness: this build cannot measure loudness (built without libebur128)");
        return exitUsage;
    }

    // The sound options are the same for every file: check them once, before any file is touched.
    {
        // The probe is thrown away at the end of this block. Each warning about the sound is
        // therefore printed once for the run and not once per file.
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
    // Skipped when quiet, since it may build another processor and the text is used only in
    // summaries.
    const auto sound = options.quiet ? juce::String() : describeSound (options);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // An empty File stands for "no --out-dir" and is tested that way below.
    const auto outDir = options.outputDir.isNotEmpty() ? cwd.getChildFile (options.outputDir) : juce::File();

    std::vector<Job> jobs;
    juce::Array<juce::File> inputs;
#if JUCE_WINDOWS
    // Windows shells hand wildcards to the program.
    for (const auto& name : expandInputWildcards (options.inputs, cwd))
#else
    for (const auto& name : options.inputs)
#endif
        inputs.add (cwd.getChildFile (name));

    juce::Array<juce::File> plannedOutputs;
    for (const auto& in : inputs)
    {
        Job job;
        job.input = in;
        job.output = options.outputFile.isNotEmpty() ? cwd.getChildFile (options.outputFile) : outputInFolder (outDir, in);
        // An output type that cannot be written ends the whole run with a usage error, unlike the
        // planError cases below, which fail just their own file.
        if (const auto mistake = checkOutputChoice (options, job.output); mistake.isNotEmpty())
        {
            printError (mistake);
            return exitUsage;
        }
        // The first problem found wins. The last loop leaves out the input itself, so it catches
        // only an output that falls on a different input of the same batch.
        if (const auto device = reservedDeviceName (in); device.isNotEmpty())
            job.planError = in.getFullPathName() + ": \"" + device + "\" is a reserved device name on Windows, not a file";
        else if (const auto outDevice = reservedDeviceName (job.output); outDevice.isNotEmpty())
            job.planError = job.output.getFullPathName() + ": cannot be written: \"" + outDevice
                            + "\" is a reserved device name on Windows; choose another name";
        else if (plannedOutputs.contains (job.output))
            job.planError = job.output.getFullPathName() + ": another input already writes this output";
        else
            for (const auto& other : inputs)
                if (other != in && other == job.output)
                    job.planError = job.output.getFullPathName() + ": output would overwrite the input " + other.getFileName();
        // Recorded even when the job has a planError. With a/x.wav and b/x.wav sent to one folder,
        // the second finds out/x.wav here and fails instead of replacing the first result.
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
        if (! outDir.isDirectory())
        {
            // A folder that cannot be made is as much the command line's mistake as a file.
            if (const auto made = outDir.createDirectory(); made.failed())
            {
                // mkdir says "File exists" when a file stands where a folder above it should be.
                auto above = outDir.getParentDirectory();
                // Climbs to the nearest path that exists and stops at the root, whose parent is
                // itself. For /a/b/c with /a/b being a file, it stops at /a/b and the message
                // names that file.
                while (! above.exists() && above != above.getParentDirectory())
                    above = above.getParentDirectory();
                const auto reason = above.existsAsFile() ? above.getFullPathName() + " is a file" : made.getErrorMessage();
                printError ("--out-dir: cannot create " + outDir.getFullPathName() + " (" + reason + ")");
                return exitUsage;
            }
        }
    }

    // Installed before the first render is opened, so that a signal during the renders is seen by
    // the stopRequested() checks in the loop.
    PendingFiles::installSignalHandlers();

    // Temporaries that an earlier run could not remove (a power cut, SIGKILL).
    {
        juce::Array<juce::File> folders;
        for (const auto& job : jobs)
            folders.addIfNotAlreadyThere (resolveOutputTarget (job.output).getParentDirectory());
        // Done before this run opens any render, so the sweep cannot meet parts of its own. Each
        // folder is swept once, however many outputs go there.
        for (const auto& folder : folders)
            removeStaleParts (folder);
    }

    const int wanted = options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus();
    // With --jobs 8, three files and room for 81 renders, three run at once. The upper bound
    // counts on at least one job, which parseRenderOptions ensures by refusing an empty input
    // list.
    const int maxParallel = juce::jlimit (1, (int) jobs.size(), juce::jmin (wanted, parallelRendersWithinFileLimit()));
    ProgressDisplay progress (! options.quiet);
    std::vector<Running> running;
    std::vector<Outcome> outcomes (jobs.size());
    juce::WaitableEvent wake;
    size_t next = 0, nextToPrint = 0;

    // Files speak in the order they were given, whichever finishes first.
    auto printReady = [&] {
        // Stops at the first outcome that is not ready. If the second file ends before the first,
        // its lines wait until the first has been printed.
        for (; nextToPrint < outcomes.size() && outcomes[nextToPrint].ready; ++nextToPrint)
        {
            const auto& o = outcomes[nextToPrint];
            progress.clearLine();
            if (o.rendered && ! options.quiet)
                printOut (o.summary);
            for (const auto& w : o.warnings)
                printWarning (w);
            if (! o.rendered)
                printError (o.error);
        }
    };
    auto failed = [&] (size_t index, const juce::String& error) {
        outcomes[index].error = error;
        outcomes[index].ready = true;
    };

    while (next < jobs.size() || ! running.empty())
    {
        if (PendingFiles::stopRequested())
        {
            // The renders leave their loops; destroying them closes and removes their files.
            for (auto& r : running)
                r.thread.join();
            // The message below says nothing partial is left, so the renders are destroyed before
            // it is printed.
            running.clear();
            progress.clearLine();
            printError ("interrupted; no partial output was left");
            return exitInterrupted;
        }

        while (next < jobs.size() && (int) running.size() < maxParallel)
        {
            // The index moves on before the job is tried, so a job that fails to open is not tried
            // again. Such a job takes no slot, and the loop goes on to the next one.
            const auto index = next++;
            const auto& job = jobs[index];
            if (job.planError.isNotEmpty())
            {
                failed (index, job.planError);
                continue;
            }
            auto render = std::make_unique<FileRender> (options, job.input, job.output);
            juce::String error;
            if (! render->open (error))
            {
                outcomes[index].warnings = render->getWarnings();
                failed (index, error);
                continue;
            }
            // Taken before the unique_ptr is moved into the vector; the thread uses this pointer,
            // not the emptied local.
            auto* r = render.get();
            running.push_back ({ index, std::move (render), std::thread ([r, &wake] {
                                     r->run();
                                     wake.signal();
                                 }) });
        }
        printReady();

        // All jobs started in this pass failed at once, so no thread would signal; the loop
        // condition decides whether anything is left.
        if (running.empty())
            continue;

        // A finished render wakes the loop early; otherwise it wakes after 100 ms to look for a
        // stop request and redraw the progress. Several signals can merge into one, so the scan
        // below looks at every running render.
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
            // Joined before finish(), so that the worker has left run() and this thread alone uses
            // the render.
            it->thread.join();
            auto& o = outcomes[it->job];
            juce::String error;
            o.rendered = it->render->finish (error);
            o.error = error;
            o.warnings = it->render->getWarnings();
            if (o.rendered)
            {
                if (! options.quiet)
                    o.summary = it->render->getSummary (sound);
                // These figures are copied out now because the erase below destroys the render.
                o.clipped = it->render->getClippedSamples() > 0;
                o.lufs = it->render->getWrittenLufs();
                o.truePeakDb = it->render->getWrittenTruePeakDb();
            }
            o.ready = true;
            it = running.erase (it); // the processor is destroyed here, on the message thread
        }
        printReady();

        std::vector<FileRender*> active;
        // Built anew on each pass, since the erase above may have destroyed renders that an older
        // list pointed to.
        for (auto& r : running)
            active.push_back (r.render.get());
        progress.update (active);
    }
    printReady();
    progress.clearLine();

    int rendered = 0, failures = 0, clippedFiles = 0;
    std::vector<double> loudness, peaks;
    for (const auto& o : outcomes)
    {
        // Each outcome counts as either rendered or failed, so the two add up to the number of
        // jobs. Clipped files are a subset of the rendered ones.
        rendered += o.rendered ? 1 : 0;
        failures += o.rendered ? 0 : 1;
        clippedFiles += o.clipped ? 1 : 0;
        if (o.rendered && options.loudnessLufs)
        {
            loudness.push_back (o.lufs);
            peaks.push_back (o.truePeakDb);
        }
    }
    if (jobs.size() > 1 && ! options.quiet)
    {
        juce::String line;
        line << rendered << " rendered, " << failures << " failed, " << clippedFiles << " clipped";
        if (options.loudnessLufs)
            line << "; loudness " << spread (loudness, "LUFS") << ", true peak " << spread (peaks, "dBTP");
        printOut (line + "\n");
    }
    const bool anyClipped = clippedFiles > 0;

    if (! options.quiet && ! LoudnessMeter::isAvailable())
        std::fprintf (stderr, "corvane-render: loudness not measured (built without libebur128)\n");

    // Tested after the batch line is printed, so a failed write of that line counts too. A failure
    // outranks clipping: one failed and one clipped file with --fail-on-clip give exitFailed.
    if (failures > 0 || outputFailed)
        return exitFailed;
    return options.failOnClip && anyClipped ? exitClipped : exitOk;
}
} // namespace corvane
