// What the renderer leaves in the output folder: replaced files keep what made them the user's,
// temporaries never outlive their run, and a closed pipe or a low file limit is said plainly.

#include "render/RenderFixture.h"

#include "tools/render/OutputFiles.h"

#include <sys/stat.h>
#include <utime.h>

namespace corvane
{
using namespace test;

namespace
{
// A process ID that no process has: a child that has already ended and been reaped.
int endedProcessId()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit (0);
    int status = 0;
    ::waitpid (pid, &status, 0);
    return (int) pid;
}

mode_t modeOf (const juce::File& f)
{
    struct stat info
    {};
    ::stat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}
} // namespace

TEST_F (RenderTest, ReplacedOutputsKeepTheirModeAndSymlinksAreWrittenThrough)
{
    const auto in = voice ("in.wav", 1, 48000.0, 16, 0.2).getFullPathName();

    // A private output stays private.
    const auto privateOut = dir.getChildFile ("private.wav");
    privateOut.replaceWithText ("old");
    ASSERT_EQ (::chmod (privateOut.getFullPathName().toRawUTF8(), 0600), 0);
    auto r = runRenderer ({ in, "-o", privateOut.getFullPathName(), "-q" });
    EXPECT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (modeOf (privateOut), (mode_t) 0600);
    EXPECT_GT (readBack (privateOut).buffer.getNumSamples(), 0);

    // A link to the real file in another folder: the link stays, the file it names gets the render.
    ASSERT_TRUE (dir.getChildFile ("store").createDirectory());
    const auto real = dir.getChildFile ("store/real.wav");
    real.replaceWithText ("old");
    const auto link = dir.getChildFile ("link.wav");
    ASSERT_TRUE (real.createSymbolicLink (link, false));
    r = runRenderer ({ in, "-o", link.getFullPathName(), "-q" });
    EXPECT_EQ (r.exitCode, 0) << r.err;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), real);
    EXPECT_GT (readBack (real).buffer.getNumSamples(), 0);
    EXPECT_EQ (filesInDir(), juce::StringArray ({ "in.wav", "link.wav", "private.wav", "store/real.wav" }));

    // Names of up to 255 bytes, ASCII and three-byte characters, also for the peak limit's staging file.
    for (const auto& name : { juce::String::repeatedString ("a", 251) + ".wav", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"), 83) + ".wav" })
    {
        ASSERT_LE (name.getNumBytesAsUTF8(), (size_t) 255);
        const auto out = dir.getChildFile (name);
        r = runRenderer ({ in, "-o", out.getFullPathName(), "-q", "--peak-limit", "-3" });
        EXPECT_EQ (r.exitCode, 0) << r.err;
        EXPECT_GT (readBack (out).buffer.getNumSamples(), 0);
        EXPECT_TRUE (out.deleteFile());
    }
    EXPECT_EQ (filesInDir(), juce::StringArray ({ "in.wav", "link.wav", "private.wav", "store/real.wav" }));
}

TEST_F (RenderTest, StaleTemporariesOfEarlierRunsAreRemoved)
{
    const auto in = voice ("in.wav", 1, 48000.0, 16, 0.2).getFullPathName();
    const auto outDir = dir.getChildFile ("out");
    ASSERT_TRUE (outDir.createDirectory());
    const auto running = partFileHost() + "-" + juce::String ((int) ::getpid()); // this test runs
    const auto ended = partFileHost() + "-" + juce::String (endedProcessId());
    const auto elsewhere = "othermachine-" + juce::String (endedProcessId());

    struct Leftover
    {
        juce::String name;
        bool old;
        bool removed;
    };
    const Leftover leftovers[] = {
        { ".voice.wav.corvane-" + ended + "-1.tmp", false, true },   // its writer has ended
        { ".voice.wav.corvane-" + running + "-2.tmp", true, true },  // two days old
        { ".voice.wav.corvane-" + running + "-3.tmp", false, false }, // a run still writing it
        { ".voice.wav.corvane-" + elsewhere + "-5.tmp", false, false }, // another machine's: only age counts
        { ".voice.wav.corvane-" + elsewhere + "-6.tmp", true, true },
        { ".voice.wav.corvane-x-3.tmp", true, false },                // not our naming
        { ".notes.tmp", true, false },
        { "voice.wav.corvane-" + ended + "-4.tmp", false, false },   // not hidden
    };
    for (const auto& l : leftovers)
    {
        const auto f = outDir.getChildFile (l.name);
        ASSERT_TRUE (f.replaceWithText ("partial"));
        if (l.old)
        {
            ASSERT_TRUE (f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (2)));
        }
    }

    const auto r = runRenderer ({ in, "--out-dir", outDir.getFullPathName(), "-q" });
    EXPECT_EQ (r.exitCode, 0) << r.err;
    for (const auto& l : leftovers)
        EXPECT_EQ (outDir.getChildFile (l.name).exists(), ! l.removed) << l.name;
    EXPECT_TRUE (outDir.getChildFile ("in.wav").existsAsFile());
}

TEST_F (RenderTest, ClosedPipeAndFileLimitAreReportedNotFatal)
{
    juce::StringArray inputs;
    for (int i = 0; i < 40; ++i)
        inputs.add (voice ("in" + juce::String (i) + ".wav", 1, 48000.0, 16, 0.05).getFullPathName());
    const auto outDir = dir.getChildFile ("out");

    // Standard output read by nobody (`| head -n 1` once head has left): every file is still
    // rendered, the failed write is said once, and the status says something failed.
    juce::StringArray args;
    args.addArray (juce::StringArray { "--tail", "0", "--jobs", "4", "--out-dir" });
    args.add (outDir.getFullPathName());
    args.addArray (inputs);
    RunSettings piped;
    piped.closedStdout = true;
    auto r = runRenderer (args, piped);
    EXPECT_EQ (r.exitCode, 1) << r.err;
    EXPECT_EQ (r.firstErrorLine(), "corvane-render: error: cannot write to standard output (Broken pipe)") << r.err;
    EXPECT_EQ (outDir.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 40);
    ASSERT_TRUE (outDir.deleteRecursively());

    // --jobs beyond what the open-file limit allows runs as many as fit.
    args = juce::StringArray { "--tail", "0", "--jobs", "256", "-q", "--peak-limit", "-1", "--out-dir" };
    args.add (outDir.getFullPathName());
    args.addArray (inputs);
    RunSettings limited;
    limited.openFilesLimit = 32;
    r = runRenderer (args, limited);
    EXPECT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (r.err, "");
    EXPECT_EQ (outDir.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 40);
}
} // namespace corvane
