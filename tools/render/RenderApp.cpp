#include "tools/render/RenderApp.h"

#include "CorvaneVersion.h"
#include "tools/render/FileRender.h"
#include "tools/render/LoudnessMeter.h"
#include "tools/render/PendingFiles.h"
#include "tools/render/ProcessorSetup.h"
#include "tools/render/ProgressDisplay.h"

#include <cstdio>
#include <thread>

namespace corvane
{
namespace
{
enum ExitStatus
{
    allRendered = 0,
    someFailed = 1,
    badUsage = 2
};

void printOut (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stdout);
    std::fflush (stdout);
}

void printError (const juce::String& message)
{
    std::fprintf (stderr, "corvane-render: error: %s\n", message.toRawUTF8());
    std::fflush (stderr);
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
        return badUsage;
    }
    const auto& options = parsed.options;

    if (options.help)
    {
        printOut (renderHelpText());
        return allRendered;
    }
    if (options.version)
    {
        printOut (juce::String ("corvane-render ") + CORVANE_PLUGIN_VERSION + "\n");
        return allRendered;
    }
    if (options.listParams)
        printOut (parameterListText());
    if (options.listPresets)
    {
        CorvaneProcessor processor;
        printOut (presetListText (processor));
    }
    if (options.isInfoRequest())
        return allRendered;

    // The sound options are the same for every file: check them once, before any file is touched.
    {
        CorvaneProcessor probe;
        juce::String error;
        if (! applySoundOptions (probe, options, error))
        {
            printError (error);
            return badUsage;
        }
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::File outDir;
    if (options.outputDir.isNotEmpty())
    {
        outDir = cwd.getChildFile (options.outputDir);
        if (outDir.existsAsFile())
        {
            printError ("--out-dir: " + outDir.getFullPathName() + " is a file, not a folder");
            return badUsage;
        }
        if (! outDir.isDirectory() && ! outDir.createDirectory())
        {
            printError ("--out-dir: cannot create " + outDir.getFullPathName());
            return badUsage;
        }
    }

    std::vector<Job> jobs;
    juce::Array<juce::File> inputs;
    for (const auto& name : options.inputs)
        inputs.add (cwd.getChildFile (name));

    juce::Array<juce::File> plannedOutputs;
    for (const auto& in : inputs)
    {
        Job job;
        job.input = in;
        job.output = options.outputFile.isNotEmpty() ? cwd.getChildFile (options.outputFile) : outDir.getChildFile (in.getFileName());
        if (plannedOutputs.contains (job.output))
            job.planError = job.output.getFullPathName() + ": another input already writes this output";
        else
            for (const auto& other : inputs)
                if (other != in && other == job.output)
                    job.planError = job.output.getFullPathName() + ": output would overwrite the input " + other.getFileName();
        plannedOutputs.add (job.output);
        jobs.push_back (job);
    }

    PendingFiles::installSignalHandlers();

    const int maxParallel = juce::jlimit (1, (int) jobs.size(), options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus());
    ProgressDisplay progress (! options.quiet);
    std::vector<Running> running;
    juce::WaitableEvent wake;
    int failures = 0;
    size_t next = 0;

    auto report = [&] (const juce::String& error) {
        progress.clearLine();
        printError (error);
        ++failures;
    };

    while (next < jobs.size() || ! running.empty())
    {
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
            it->thread.join();
            juce::String error;
            if (it->render->finish (error))
            {
                if (! options.quiet)
                {
                    progress.clearLine();
                    printOut (it->render->getSummary());
                }
            }
            else
            {
                report (error);
            }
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

    return failures > 0 ? someFailed : allRendered;
}
} // namespace corvane
