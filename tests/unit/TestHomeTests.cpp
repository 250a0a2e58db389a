#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
// Set only in the copy of this program that TestHome.LeavesNothingBehind starts.
constexpr const char* probeModeVariable = "CORVANE_TEST_HOME_PROBE";
constexpr const char* probeReportVariable = "CORVANE_TEST_HOME_PROBE_REPORT";

// Runs this test program once more, on the probe alone, with its temporary folder in `tmp`,
// and returns its wait status.
int runProbe (const juce::String& mode, const juce::File& tmp, const juce::File& report)
{
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        // No sharding, no kept home, and the temporary folder given here.
        if (entry.rfind ("GTEST_", 0) == 0 || entry.rfind ("CORVANE_TEST_", 0) == 0 || entry.rfind ("TMPDIR=", 0) == 0)
            continue;
        variables.push_back (entry);
    }
    variables.push_back ("TMPDIR=" + tmp.getFullPathName().toStdString());
    variables.push_back (std::string (probeModeVariable) + "=" + mode.toStdString());
    variables.push_back (std::string (probeReportVariable) + "=" + report.getFullPathName().toStdString());

    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::vector<std::string> arguments { program, "--gtest_filter=TestHome.Probe" };

    std::vector<char*> argv, envp;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    for (auto& v : variables)
        envp.push_back (v.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    if (error != 0)
        return -1;
    int status = 0;
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return status;
}
} // namespace

// The test that the probe runs: it says where its home is, writes into its home and its
// temporary folder, and then ends as asked.
TEST (TestHome, Probe)
{
    const char* mode = std::getenv (probeModeVariable);
    const char* report = std::getenv (probeReportVariable);
    if (mode == nullptr || report == nullptr)
        GTEST_SKIP() << "run only by TestHome.LeavesNothingBehind";

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_TRUE (juce::File (report).replaceWithText (home.getFullPathName()));
    home.getChildFile ("Documents/Corvane/Presets/Left.cvp").create();
    juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("left-over").create();

    if (juce::String (mode) == "crash")
        std::abort();
    ADD_FAILURE() << "failing on purpose";
}

TEST (TestHome, LeavesNothingBehind)
{
    const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("home-probe");
    ASSERT_TRUE (work.createDirectory());

    struct Case
    {
        const char* mode;
        bool (*ended) (int status);
    };
    const Case cases[] = {
        { "fail", [] (int status) { return WIFEXITED (status) && WEXITSTATUS (status) == 1; } },
        { "crash", [] (int status) { return WIFSIGNALED (status) && WTERMSIG (status) == SIGABRT; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        const auto tmp = work.getChildFile (juce::String (c.mode) + "-tmp");
        const auto report = work.getChildFile (juce::String (c.mode) + "-home.txt");
        ASSERT_TRUE (tmp.createDirectory());

        const int status = runProbe (c.mode, tmp, report);
        EXPECT_TRUE (c.ended (status)) << "wait status " << status;

        // The probe ran in a home of its own under the given temporary folder ...
        const auto home = juce::File (report.loadFileAsString());
        EXPECT_TRUE (home.isAChildOf (tmp)) << home.getFullPathName();
        // ... and nothing of it is left.
        EXPECT_EQ (tmp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
    work.deleteRecursively();
}
