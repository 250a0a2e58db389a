#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ui/platform/WineRepaint.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
int runTests (int argc, char** argv)
{
    // Without a display of its own a test must not find someone else's: the framework would try
    // ":0" when DISPLAY is unset.
    if (std::getenv ("DISPLAY") == nullptr || *std::getenv ("DISPLAY") == 0)
        setenv ("DISPLAY", ":none", 1);
    unsetenv ("CORVANE_SET");
    unsetenv ("CORVANE_PRESET");
    unsetenv ("CORVANE_OPEN_FX");

    // Without DISPLAY the framework tries ":0", which may be anybody's server on a shared
    // machine; a name no server answers to keeps the tests headless unless given one.
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", "none", 1);

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

#if JUCE_WINDOWS
// Windows takes the documents folder from the shell, not from the environment: only a Wine
// prefix made for the tests gives them one of their own.
int runInPrivateHome (int argc, char** argv)
{
    if (! corvane::runningUnderWine())
    {
        std::fputs ("The Windows tests run under Wine in the build's own prefix (make test-windows);\n"
                    "set CORVANE_TEST_KEEP_HOME=1 to run them on this user's documents folder.\n",
                    stderr);
        return 2;
    }
    return runTests (argc, argv);
}
#else
pid_t testProcess = -1;

void forwardSignal (int signal)
{
    if (testProcess > 0)
        kill (testProcess, signal);
}

// Runs the tests in a child process with a private home, documents and temporary folder, and
// removes all of it once the child has ended, however it ended; a child ended by a signal is
// reported with the same signal.
int runInPrivateHome (int argc, char** argv)
{
    const char* base = std::getenv ("TMPDIR");
    std::string root = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/corvane-test-home-XXXXXX";
    if (mkdtemp (root.data()) == nullptr)
    {
        perror ("cannot create the tests' home folder");
        return 1;
    }
    const auto documents = root + "/Documents";
    const auto temporary = root + "/tmp";
    mkdir (documents.c_str(), 0700);
    mkdir (temporary.c_str(), 0700);
    setenv ("HOME", root.c_str(), 1);
    setenv ("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    setenv ("TMPDIR", temporary.c_str(), 1);

    testProcess = fork();
    if (testProcess == 0)
        return runTests (argc, argv);

    int status = 0;
    if (testProcess > 0)
    {
        for (int s : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
            std::signal (s, forwardSignal);
        while (waitpid (testProcess, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
    else
    {
        perror ("cannot start the tests");
    }

    std::error_code ignored;
    std::filesystem::remove_all (root, ignored);

    if (testProcess < 0)
        return 1;
    if (WIFSIGNALED (status))
    {
        std::signal (WTERMSIG (status), SIG_DFL);
        raise (WTERMSIG (status));
        return 128 + WTERMSIG (status);
    }
    return WIFEXITED (status) ? WEXITSTATUS (status) : 1;
}
#endif
} // namespace

int main (int argc, char** argv)
{
    // Tests never touch the real user's documents or settings. With CORVANE_TEST_KEEP_HOME set
    // they run in this process with the home they were given (for a debugger, or to look at
    // what a test wrote).
    if (std::getenv ("CORVANE_TEST_KEEP_HOME") != nullptr)
        return runTests (argc, argv);
    return runInPrivateHome (argc, argv);
}
