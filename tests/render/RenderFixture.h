/*
 * Runs the renderer as a separate process, so tests see the exit code, output and files a user
 * would get. Arguments go through runRenderer or straight to runRendererRaw, which forks, sends
 * both output streams to temporary files, polls until the child ends or runs out of time, and
 * loads the captured text. RenderTest gives each test a fresh folder; a test usually writes a
 * voice there, runs the program on it and checks the result with readBack.
 */
#pragma once

// Runs the built corvane-render in a child process and reads what it wrote.

#include <gtest/gtest.h>

#include "tools/render/AudioFileIO.h"
#include "tools/render/VoiceSynth.h"

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace corvane::test
{
struct RunResult
{
    // Stays -1 if fork fails. Death by a signal gives 128 plus its number, so a segmentation fault
    // (11) shows as 139.
    int exitCode = -1; // -2: killed after the time limit
    juce::String out, err;

    juce::String output() const { return out + err; }
    // Gives the whole text if there is no newline.
    juce::String firstErrorLine() const { return err.upToFirstOccurrenceOf ("\n", false, false); }
};

struct RunSettings
{
    std::vector<std::pair<std::string, std::string>> environment; // added or replaced
    rlim_t fileSizeLimit = RLIM_INFINITY;                         // with SIGXFSZ ignored, writes past it fail
    int timeoutMs = 60000;
    // Infinity here means the limit is not touched, so the child inherits the one of the test
    // process.
    rlim_t openFilesLimit = RLIM_INFINITY;
    bool closedStdout = false; // standard output is a pipe nobody reads: writes fail with EPIPE
};

// Raw byte arguments, so that malformed text reaches the program as it is.
inline RunResult runRendererRaw (const std::vector<std::string>& args, const RunSettings& settings = {})
{
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Both files are deleted when these objects go out of scope, so their text has to be loaded
    // before returning.
    const juce::TemporaryFile outCapture (scratch.getChildFile ("render-stdout")), errCapture (scratch.getChildFile ("render-stderr"));
    const std::string outPath = outCapture.getFile().getFullPathName().toStdString();
    const std::string errPath = errCapture.getFile().getFullPathName().toStdString();

    std::vector<std::string> argStore { CORVANE_RENDER_BINARY };
    argStore.insert (argStore.end(), args.begin(), args.end());
    // The pointers lead into argStore's strings, so argStore must not change from here until
    // execve. The same holds for envp and envStore.
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        bool replaced = false;
        // The "=" is part of the prefix, so replacing PATH leaves a variable such as PATH_X alone.
        for (const auto& [name, value] : settings.environment)
            replaced = replaced || entry.rfind (name + "=", 0) == 0;
        if (! replaced)
            envStore.push_back (entry);
    }
    for (const auto& [name, value] : settings.environment)
        envStore.push_back (name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    RunResult result;
    // Paths, arguments and environment are built before this point because the child must not
    // allocate: another thread may have held the heap's lock at the fork.
    const pid_t pid = ::fork();
    if (pid < 0)
        return result;
    if (pid == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        int outFd = ::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (settings.closedStdout)
        {
            // The pipe is made in the child, so closing its read end here leaves no reader
            // anywhere.
            int ends[2] {};
            if (::pipe (ends) == 0)
            {
                ::close (ends[0]);
                outFd = ends[1];
            }
        }
        const int errFd = ::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (outFd, STDOUT_FILENO);
        ::dup2 (errFd, STDERR_FILENO);
        // A read from standard input then ends at once and can't wait for a terminal.
        const int nullFd = ::open ("/dev/null", O_RDONLY);
        ::dup2 (nullFd, STDIN_FILENO);
        if (settings.fileSizeLimit != RLIM_INFINITY)
        {
            // Soft and hard limits are both lowered. Ignoring SIGXFSZ carries over through execve,
            // so the program sees a failed write and isn't killed.
            const rlimit limit { settings.fileSizeLimit, settings.fileSizeLimit };
            ::setrlimit (RLIMIT_FSIZE, &limit);
            ::signal (SIGXFSZ, SIG_IGN);
        }
        if (settings.openFilesLimit != RLIM_INFINITY)
        {
            // Comes after the redirections, so a low limit can't stop them from opening their
            // files.
            const rlimit limit { settings.openFilesLimit, settings.openFilesLimit };
            ::setrlimit (RLIMIT_NOFILE, &limit);
        }
        ::execve (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }

    int status = 0;
    // Counts the 5 ms sleeps and not real time, so the limit is a lower bound.
    for (int waited = 0;; waited += 5)
    {
        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            break;
        }
        // Tested after waitpid, so a child that has just finished keeps its own exit code. After
        // the kill, a blocking wait collects the child so that no zombie remains.
        if (waited >= settings.timeoutMs)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            result.exitCode = -2;
            break;
        }
        ::usleep (5000);
    }
    result.out = outCapture.getFile().loadFileAsString();
    result.err = errCapture.getFile().loadFileAsString();
    return result;
}

inline RunResult runRenderer (const juce::StringArray& args, const RunSettings& settings = {})
{
    std::vector<std::string> raw;
    for (const auto& a : args)
        raw.push_back (a.toStdString());
    return runRendererRaw (raw, settings);
}

struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    int bits = 0;
    bool isFloat = false;
};

// Uses EXPECT because ASSERT needs a function returning void; if reading fails, the test is marked
// failed and still gets an Audio back.
inline Audio readBack (const juce::File& file)
{
    Audio a;
    EXPECT_TRUE (readAudioFile (file, a.buffer, a.sampleRate, a.bits, a.isFloat)) << file.getFullPathName();
    return a;
}

class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Picks a name not yet in use, so folders left by other runs are not mixed in.
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("corvane-render-test", "", false);
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File voice (const juce::String& name, int channels, double sampleRate = 48000.0, int bits = 24, double seconds = 1.0)
    {
        auto file = dir.getChildFile (name);
        juce::String error;
        EXPECT_TRUE (writeAudioFile (file, VoiceSynth::generate (sampleRate, seconds, channels), sampleRate, bits, error)) << error;
        return file;
    }

    juce::String path (const juce::String& name) const { return dir.getChildFile (name).getFullPathName(); }

    // Every file in the test folder, hidden temporaries included.
    juce::StringArray filesInDir() const
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, true))
            names.add (f.getRelativePathFrom (dir));
        // A case-sensitive sort gives a fixed order, whatever order the file system lists the
        // files in.
        names.sort (false);
        return names;
    }

    juce::File dir;
};
} // namespace corvane::test
