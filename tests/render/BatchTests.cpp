// Batches: what the renderer says about many files, in which order, and that spreading a batch
// over processes with GNU parallel gives the same files as one run.

#include "render/RenderFixture.h"

#include <cstdlib>

namespace corvane
{
using namespace test;

namespace
{
// Returns the file it was given, so a call can be chained straight into an argument list. A failed
// write is reported but doesn't stop the test, and the path comes back either way. The same seed,
// length and channel count are passed on to the generator unchanged.
juce::File phrase (const juce::File& file, double seconds, int seed, int channels = 2)
{
    juce::String error;
    EXPECT_TRUE (writeAudioFile (file, VoiceSynth::generate (48000.0, seconds, channels, seed), 48000.0, 24, error)) << error;
    return file;
}
} // namespace

TEST_F (RenderTest, BatchSpeaksInInputOrderAndEndsWithItsCounts)
{
    // The first file takes longest, so the others finish before it; the third cannot be read.
    juce::StringArray args;
    args.add (phrase (dir.getChildFile ("1-long.wav"), 8.0, 1).getFullPathName());
    args.add (phrase (dir.getChildFile ("2-short.wav"), 0.3, 2).getFullPathName());
    dir.getChildFile ("3-broken.wav").replaceWithText ("not audio");
    args.add (path ("3-broken.wav"));
    args.add (phrase (dir.getChildFile ("4-short.wav"), 0.3, 4, 1).getFullPathName());
    // Four jobs for four inputs, so the short files need not wait for the long one; with one job,
    // input order would prove nothing.
    args.addArray ({ "--out-dir", path ("out"), "--jobs", "4", "--tail", "0" });

    const auto r = runRenderer (args);
    EXPECT_EQ (r.exitCode, 1) << r.output();
    // indexOf gives -1 for missing text. Checking only the first for that is enough: the rising
    // chain then forces the other two to be present as well.
    const int first = r.out.indexOf ("1-long.wav -> "), second = r.out.indexOf ("2-short.wav -> "), fourth = r.out.indexOf ("4-short.wav -> ");
    EXPECT_TRUE (first >= 0 && first < second && second < fourth) << r.out;
    // The leading line break makes the counts a line of their own, and endsWith makes it the last
    // one.
    EXPECT_TRUE (r.out.trimEnd().endsWith ("\n3 rendered, 1 failed, 0 clipped")) << r.out;
    EXPECT_TRUE (r.err.contains ("3-broken.wav: not a readable audio file")) << r.err;

    // With a loudness target the line gives the spread of what was written; one loud file
    // rendered to 16 bits clips (without a target), and the line counts it.
    const auto loud = runRenderer ({ path ("2-short.wav"), path ("4-short.wav"), "--out-dir", path ("loud"), "--loudness", "-16", "--tail", "0" });
    EXPECT_EQ (loud.exitCode, 0) << loud.output();
    EXPECT_TRUE (loud.out.trimEnd().fromLastOccurrenceOf ("\n", false, false).startsWith ("2 rendered, 0 failed, 0 clipped; loudness "))
        << loud.out;
    EXPECT_TRUE (loud.out.contains (" LUFS, true peak ")) << loud.out;

    juce::AudioBuffer<float> hot (1, 4800), soft (1, 4800);
    for (int n = 0; n < 4800; ++n)
    {
        // Both files stay inside full scale, so neither is clipped on disk; the soft one lies
        // about 40 dB lower, which lets the count tell one clipped file from two.
        hot.setSample (0, n, n % 2 == 0 ? 0.99f : -0.99f);
        soft.setSample (0, n, n % 2 == 0 ? 0.01f : -0.01f);
    }
    juce::String error;
    ASSERT_TRUE (writeAudioFile (dir.getChildFile ("hot.wav"), hot, 48000.0, 16, error));
    ASSERT_TRUE (writeAudioFile (dir.getChildFile ("soft.wav"), soft, 48000.0, 16, error));
    const auto clip = runRenderer ({ path ("hot.wav"), path ("soft.wav"), "--out-dir", path ("clip"), "--preset", "Init", "--set", "output=12", "--tail", "0" });
    EXPECT_TRUE (clip.out.trimEnd().endsWith ("\n2 rendered, 0 failed, 1 clipped")) << clip.output();

    // A single file is not a batch: no closing line.
    const auto one = runRenderer ({ path ("2-short.wav"), "-o", path ("one.wav"), "--tail", "0" });
    // The comma matters: a file's own report may say "rendered in", which this must not match.
    EXPECT_FALSE (one.out.contains (" rendered, ")) << one.out;
}

TEST_F (RenderTest, OutputFolderThatCannotBeMadeIsAUsageMistakeWithItsReason)
{
    const auto v = voice ("v.wav", 1, 48000.0, 16, 0.2).getFullPathName();
    // A plain file stands where a folder is needed, once as the requested folder itself and once
    // as its parent.
    dir.getChildFile ("plain").replaceWithText ("a file");
    for (const auto& folder : { path ("plain"), path ("plain/below") })
    {
        const auto r = runRenderer ({ v, "--out-dir", folder });
        // 2 marks a mistake in the arguments, unlike the 1 that a batch with an unreadable input
        // returns.
        EXPECT_EQ (r.exitCode, 2) << folder << "\n" << r.output();
        EXPECT_TRUE (r.err.contains ("--out-dir: ")) << r.err;
    }
    const auto below = runRenderer ({ v, "--out-dir", path ("plain/below") });
    // The message has to name both the requested folder and the parent that blocks it.
    EXPECT_TRUE (below.err.contains ("cannot create " + path ("plain/below") + " (")) << below.err;
    EXPECT_TRUE (below.err.contains (path ("plain") + " is a file)")) << below.err;
}

TEST_F (RenderTest, GnuParallelOverTwentyFilesEqualsOneRunWithJobs)
{
    // What docs/batch.md describes, on this machine: one corvane-render per file, the same options.
    juce::StringArray inputs;
    const auto in = dir.getChildFile ("in");
    ASSERT_TRUE (in.createDirectory());
    // Lengths run from 0.4 s to 1.35 s, and mono alternates with stereo: take-19 is 1.35 s, seed
    // 29, two channels.
    for (int i = 0; i < 20; ++i)
        inputs.add (phrase (in.getChildFile ("take-" + juce::String (i).paddedLeft ('0', 2) + ".wav"), 0.4 + 0.05 * i, 10 + i, 1 + i % 2)
                        .getFullPathName());
    // Shared by both runs, so only the way the work is spread differs. These are joined unquoted
    // into a shell command below; a value with a space would need quoting there.
    const juce::StringArray options { "--preset", "Brackwell", "--loudness", "-16", "--bits", "16", "-q" };

    juce::StringArray one (options);
    one.addArray ({ "--jobs", "4", "--out-dir", path ("one") });
    one.addArray (inputs);
    const auto r = runRenderer (one);
    ASSERT_EQ (r.exitCode, 0) << r.output();

    ASSERT_TRUE (dir.getChildFile ("spread").createDirectory());
    // GNU parallel puts the input's path for {} and its bare file name for {/}, so outputs keep
    // their input's name. The *.wav stands outside the quotes for the shell to expand. The first
    // failing job stops the rest, and both output streams go to the log shown on failure.
    const auto command = "parallel --will-cite --halt now,fail=1 -j 4 '" + juce::String (CORVANE_RENDER_BINARY) + "' "
                         + options.joinIntoString (" ") + " {} -o '" + path ("spread") + "/{/}' ::: '" + in.getFullPathName()
                         + "'/*.wav > '" + path ("parallel.log") + "' 2>&1";
    const int status = std::system (command.toRawUTF8());
    ASSERT_EQ (status, 0) << "GNU parallel failed (scripts/setup.sh installs it):\n" << dir.getChildFile ("parallel.log").loadFileAsString();

    // Walks the inputs rather than an output folder, so a file missing from either run is noticed.
    for (const auto& name : inputs)
    {
        const auto file = juce::File (name).getFileName();
        const auto a = dir.getChildFile ("one").getChildFile (file), b = dir.getChildFile ("spread").getChildFile (file);
        ASSERT_TRUE (a.existsAsFile() && b.existsAsFile()) << file;
        // Compares whole files, headers included, not just the decoded samples.
        EXPECT_TRUE (a.hasIdenticalContentTo (b)) << file;
    }
}
} // namespace corvane
