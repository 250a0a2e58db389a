// What the renderer says about the audio it read and wrote, and the exit status that goes with it.

#include "render/RenderFixture.h"

#include "engine/Parameters.h"
#include "tools/render/FileRender.h"
#include "tools/render/LoudnessMeter.h"
#include "tools/render/ProgressDisplay.h"

#include <sys/stat.h>

namespace corvane
{
using namespace test;

namespace
{
// Samples at integer full scale, where everything the format clipped ends up.
int fullScaleSamples (const Audio& a)
{
    // Float samples can go beyond 1.0, so there is no ceiling for them to pile up at. Returning
    // here also keeps a depth of 32 away from the shift below.
    if (a.isFloat)
        return 0;
    // The largest positive value of the format: for 16 bits 1 - 1/32768 = 32767/32768. Negative
    // full scale is -1.0, whose magnitude is above that, so one comparison catches both ends.
    const float top = 1.0f - 1.0f / (float) (1 << (a.bits - 1));
    int n = 0;
    for (int ch = 0; ch < a.buffer.getNumChannels(); ++ch)
        for (int i = 0; i < a.buffer.getNumSamples(); ++i)
            n += std::abs (a.buffer.getSample (ch, i)) >= top ? 1 : 0;
    return n;
}

// The count a clipping warning gives, or -1 without one.
int clippedInWarning (const juce::String& err)
{
    // For a text such as "out.wav: 512 samples clipped at 24-bit", the part before the match ends
    // in "512", and what follows its last space is the number. Returning -1 keeps a missing
    // warning apart from a count of 0.
    const auto at = err.indexOf (" samples clipped at ");
    if (at < 0)
        return -1;
    return err.substring (0, at).fromLastOccurrenceOf (" ", false, false).getIntValue();
}

double peakDb (const Audio& a)
{
    // The floor of -200 dB gives silence a finite value that can still be compared and printed.
    return juce::Decibels::gainToDecibels ((double) a.buffer.getMagnitude (0, a.buffer.getNumSamples()), -200.0);
}
} // namespace

TEST_F (RenderTest, ReportsWhatItReadChangedAndWrote)
{
    const auto v = voice ("voice.wav", 1, 48000.0, 24, 1.0).getFullPathName();
    voice ("eight.wav", 1, 48000.0, 8, 0.5);
    // Both files are moved to names that contradict their content, so the cases that read them
    // pass only if the renderer looks inside.
    voice ("aiff.aiff", 2, 44100.0, 16, 0.5).moveFileTo (dir.getChildFile ("aiff-named.wav"));
    voice ("named.wav", 1, 48000.0, 16, 0.5).moveFileTo (dir.getChildFile ("named.mp3"));
    dir.getChildFile ("taken.wav").replaceWithText ("keep me");
    const auto out = path ("out.wav");
    // The voice raised by output=12, enough to clip an integer file. The target is a parameter
    // because the AIFF case needs the same sound under another extension.
    auto loudTo = [&] (const juce::String& target) { return juce::StringArray { v, "-o", target, "--preset", "Init", "--set", "output=12", "--tail", "0" }; };
    const auto loud = loudTo (out);
    // Takes the list by value, so adding options for one case leaves the shared loud arguments as
    // they are.
    auto with = [] (juce::StringArray args, const juce::StringArray& more) {
        args.addArray (more);
        return args;
    };
    // The highest index is taken from the table of reverb types, so the expected warning stays
    // right when a type is added.
    const auto lastReverb = juce::String (reverbTypes().size() - 1);

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        juce::String firstLine; // contained in the first line of standard error; empty: nothing there
        const char* output;     // file to check, or nullptr
        int length, bits;       // expected sample count and depth (32: float)
        bool clips = false;     // the warning's count matches the full-scale samples read back
        double maxPeakDb = 100.0;
        std::vector<std::pair<std::string, std::string>> environment {};
    };
    // Lengths follow from --tail 0: one second at 48000 Hz gives 48000 samples, half a second at
    // 44100 gives 22050. A clipped render with --fail-on-clip exits with 3 but still leaves its
    // file, so it is read back too. The peak limit of -1 dB is checked as -0.99 to allow for
    // rounding.
    const Case cases[] = {
        // Clipping is counted, and --fail-on-clip makes it an exit status; float and a peak limit avoid it.
        { loud, 0, " samples clipped at 24-bit full scale (peak +", "out.wav", 48000, 24, true },
        { with (loud, { "--fail-on-clip" }), 3, " samples clipped at 24-bit full scale", "out.wav", 48000, 24, true },
        { with (loud, { "--fail-on-clip", "--bits", "32f" }), 0, "", "out.wav", 48000, 32 },
        { with (loud, { "--fail-on-clip", "--peak-limit", "-1" }), 0, "", "out.wav", 48000, 24, false, -0.99 },
        { with (loudTo (path ("out.aiff")), { "--fail-on-clip" }), 3, "use a .wav output with --bits 32f", "out.aiff", 48000, 24, true },
        // Values the processor changes are named.
        { { v, "-o", out, "--set", "comp=150", "--tail", "0" }, 0, "comp=150 is above 0..100; using 100", "out.wav", 48000, 24 },
        { { v, "-o", out, "--set", "comp=-5", "--tail", "0" }, 0, "comp=-5 is below 0..100; using 0", "out.wav", 48000, 24 },
        { { v, "-o", out, "--set", "revType=7", "--tail", "0" }, 0, "revType=7 is above 0.." + lastReverb + "; using " + lastReverb, "out.wav", 48000, 24 },
        { { v, "-o", out, "--tail", "0" }, 0, "CORVANE_PRESET names no preset ('Nope'); rendering with Init", "out.wav", 48000, 24, false, 100.0, { { "CORVANE_PRESET", "Nope" } } },
        // Formats by content; 8-bit input gives 16 bits.
        { { path ("aiff-named.wav"), "-o", out, "--tail", "0" }, 0, "", "out.wav", 22050, 16 },
        { { path ("named.mp3"), "--out-dir", path ("rendered"), "--tail", "0" }, 0, "", "rendered/named.wav", 24000, 16 },
        { { path ("eight.wav"), "-o", out, "--tail", "0" }, 0, "", "out.wav", 24000, 16 },
        // Command-line mistakes exit 2 before anything is read.
        { { v, "-o", out, "--frobnicate" }, 2, "unknown option '--frobnicate'", nullptr, 0, 0 },
        { { v, "-o", path ("out.mp3") }, 2, "unsupported output type '.mp3' (use .wav, .aif, .aiff, .flac or .ogg)", nullptr, 0, 0 },
        { { v, "-o", path ("out.aif"), "--bits", "32f" }, 2, "cannot hold 32-bit float samples", nullptr, 0, 0 },
        { { v, "-o", out, "--tail", "1", "--max-tail", "5" }, 2, "use either --tail", nullptr, 0, 0 },
        { { v, "-o", out, "--peak-limit", "3" }, 2, "--peak-limit: expected dBFS from -60 to 0", nullptr, 0, 0 },
        // --no-clobber keeps what is there and fails that file.
        { { v, "-o", path ("taken.wav"), "-n" }, 1, "taken.wav: already exists; not replaced (--no-clobber)", nullptr, 0, 0 },
        { { v, "-o", out, "--no-clobber", "--tail", "0" }, 0, "", "out.wav", 48000, 24 },
    };

    for (const auto& c : cases)
    {
        const auto what = c.args.joinIntoString (" ");
        // The outputs of the case before must go, or a run that wrote nothing would be judged by
        // an old file and the checks for no output would fail.
        dir.getChildFile ("out.wav").deleteFile();
        dir.getChildFile ("out.aiff").deleteFile();
        const auto r = runRenderer (c.args, { c.environment });
        EXPECT_EQ (r.exitCode, c.exitCode) << what << "\n"
                                           << r.output();
        // An empty firstLine asks for more than a match: standard error must hold nothing, so an
        // unexpected warning fails the case.
        if (c.firstLine.isEmpty())
        {
            EXPECT_EQ (r.err, "") << what;
        }
        else
        {
            EXPECT_TRUE (r.firstErrorLine().contains (c.firstLine)) << what << "\n"
                                                                    << r.err;
        }

        if (c.output == nullptr)
        {
            // Cases without an output must not leave out.wav behind. Some of them name another
            // target; taken.wav is looked at after the loop.
            EXPECT_FALSE (dir.getChildFile ("out.wav").exists()) << what;
            continue;
        }
        const auto a = readBack (dir.getChildFile (c.output));
        EXPECT_EQ (a.buffer.getNumSamples(), c.length) << what;
        EXPECT_EQ (a.bits, c.bits) << what;
        EXPECT_EQ (a.isFloat, c.bits == 32) << what;
        EXPECT_LE (peakDb (a), c.maxPeakDb) << what;
        if (c.clips)
        {
            // More than 100 such samples shows that the input really clipped, so the equality
            // below cannot pass on a trivial count. It compares the renderer's own count with one
            // taken independently from the file.
            EXPECT_GT (fullScaleSamples (a), 100) << what;
            EXPECT_EQ (clippedInWarning (r.err), fullScaleSamples (a)) << what << "\n"
                                                                       << r.err;
        }
        else
        {
            // Without clipping no sample may reach full scale; for the float case this is 0 by
            // definition, and its peak is left unchecked.
            EXPECT_EQ (fullScaleSamples (a), 0) << what;
        }
    }
    // The --no-clobber case must have left the old text untouched, not merely reported an error.
    EXPECT_EQ (dir.getChildFile ("taken.wav").loadFileAsString(), "keep me");
}

TEST_F (RenderTest, SummaryNamesTheSoundAndThePeakLimitGain)
{
    const auto v = voice ("voice.wav", 1, 48000.0, 24, 0.5).getFullPathName();
    // The limit of -12 dB lies well below the voice's peak after this preset, so the gain has to
    // be a reduction.
    const auto r = runRenderer ({ v, "-o", path ("out.wav"), "--preset", "Brackwell", "--set", "drive=35,chorus=20", "--peak-limit", "-12" });
    ASSERT_EQ (r.exitCode, 0) << r.output();
    EXPECT_TRUE (r.out.contains ("  sound    preset 'Brackwell', --set drive=35,chorus=20\n")) << r.out;
    // The check stops after the minus sign: how much gain is needed depends on the sound, but it
    // must be negative.
    EXPECT_TRUE (r.out.contains ("  peak limit -12.0 dBFS: gain -")) << r.out;
    EXPECT_TRUE (r.out.contains ("  output  peak  -12.0 dBFS")) << r.out;
    // The summary's figure could be right while the file is wrong, so the peak is measured again
    // from the samples.
    EXPECT_NEAR (peakDb (readBack (dir.getChildFile ("out.wav"))), -12.0, 0.01);

    // Without --preset the summary must say that the sound is the start preset and not one the
    // user chose.
    const auto start = runRenderer ({ v, "-o", path ("out.wav") });
    EXPECT_TRUE (start.out.contains ("  sound    start preset 'Brackwell'\n")) << start.out;
}

TEST_F (RenderTest, MonoLoudnessIsTheOneChannelAsItIs)
{
    if (! LoudnessMeter::isAvailable())
        GTEST_SKIP() << "built without libebur128";

    // The same voice in one channel and in both: BS.1770 sums the channels' power, so the
    // mono file reads 3.01 dB lower.
    const auto mono = VoiceSynth::generate (48000.0, 3.0, 1);
    // Both channels hold the same samples, so the summed power is twice that of the mono file, and
    // 10 * log10(2) = 3.01 dB.
    juce::AudioBuffer<float> dual (2, mono.getNumSamples());
    dual.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    dual.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());
    juce::String error;
    ASSERT_TRUE (writeAudioFile (dir.getChildFile ("mono.wav"), mono, 48000.0, 32, error)) << error;
    ASSERT_TRUE (writeAudioFile (dir.getChildFile ("dual.wav"), dual, 48000.0, 32, error)) << error;

    // Renders the named file and reads the loudness from the "input" line of the summary, which it
    // also hands back for the other checks. The number is parsed up to the unit that follows it.
    // The input line is used because it describes the file before any processing.
    auto inputLoudness = [&] (const juce::String& name, juce::String& line) {
        const auto r = runRenderer ({ path (name), "-o", path ("out-" + name), "--preset", "Init", "--tail", "0" });
        EXPECT_EQ (r.exitCode, 0) << r.output();
        line = r.out.fromFirstOccurrenceOf ("  input ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        return line.fromFirstOccurrenceOf ("loudness ", false, false).getDoubleValue();
    };
    juce::String monoLine, dualLine;
    const auto monoLufs = inputLoudness ("mono.wav", monoLine);
    const auto dualLufs = inputLoudness ("dual.wav", dualLine);
    // Both figures come from printed text and are rounded there, so the difference gets a small
    // tolerance.
    EXPECT_NEAR (dualLufs - monoLufs, 3.01, 0.06) << monoLine << " / " << dualLine;
    EXPECT_TRUE (monoLine.endsWith ("LUFS (mono)")) << monoLine;
    EXPECT_FALSE (dualLine.contains ("mono")) << dualLine;
}

TEST_F (RenderTest, QuietRenderSkipsTheLoudnessMeters)
{
    const auto in = voice ("voice.wav", 2, 48000.0, 24, 0.5);
    for (const bool quiet : { false, true })
    {
        // Driving FileRender directly lets the test ask for a summary even of a quiet render. The
        // steps go in order: open, run, finish, and then the summary.
        RenderOptions options;
        options.quiet = quiet;
        options.tailSeconds = 0.0;
        FileRender render (options, in, dir.getChildFile ("out.wav"));
        juce::String error;
        ASSERT_TRUE (render.open (error)) << error;
        render.run();
        ASSERT_TRUE (render.finish (error)) << error;
        const bool measured = ! render.getSummary ({}).contains ("loudness n/a");
        // Without libebur128 neither render can measure, so the expected value is false for both
        // and the test still holds.
        EXPECT_EQ (measured, ! quiet && LoudnessMeter::isAvailable()) << render.getSummary ({});
    }
}

TEST_F (RenderTest, FloatOutputOpensInSoxWithoutWarnings)
{
    if (juce::File ("/usr/bin/sox").existsAsFile() == false)
        GTEST_SKIP() << "sox is not installed (scripts/setup.sh installs it)";

    for (const int channels : { 1, 2 })
    {
        const auto in = voice ("in.wav", channels, 44100.0, 16, 0.5);
        ASSERT_EQ (runRenderer ({ in.getFullPathName(), "-o", path ("float.wav"), "--bits", "32f", "--tail", "0" }).exitCode, 0);

        juce::ChildProcess sox;
        // The -n output throws the audio away, and stat prints its figures to standard error.
        // ChildProcess captures both streams by default, so warnings and figures arrive in one
        // text.
        ASSERT_TRUE (sox.start (juce::StringArray { "/usr/bin/sox", path ("float.wav"), "-n", "stat" }));
        const auto text = sox.readAllProcessOutput();
        // The exit code is asked for after the output has been read to its end, when sox has
        // finished.
        EXPECT_EQ (sox.getExitCode(), 0u) << text;
        EXPECT_FALSE (text.containsIgnoreCase ("warn")) << text;
        // sox counts samples over all channels, unlike the per-channel count further down: 22050
        // for mono, 44100 for stereo.
        EXPECT_EQ (text.fromFirstOccurrenceOf ("Samples read:", false, false).trim().getIntValue(), 22050 * channels) << text;

        // The framework reads it back as the same float samples.
        const auto a = readBack (dir.getChildFile ("float.wav"));
        EXPECT_TRUE (a.isFloat);
        EXPECT_EQ (a.buffer.getNumSamples(), 22050);
        EXPECT_EQ (a.buffer.getNumChannels(), channels);
    }
}

TEST (RenderProgress, LineFitsTheTerminal)
{
    // The names are 33 characters long, so two of them fit in 79 columns, but in 40 they have to
    // be shortened.
    auto files = [] (int n) {
        std::vector<FileProgress> f;
        for (int i = 0; i < n; ++i)
            f.push_back ({ "take-" + juce::String (i) + "-lead-vocal-final-final.wav", 0.37f });
        return f;
    };
    struct Case
    {
        int files, width;
        bool onePerFile;
    };
    // The line has three forms: a name per file while there is room, then a count such as "4
    // files", and below 20 columns neither. Four files show the switch, with names at 100 columns
    // and a count at 79.
    const Case cases[] = { { 1, 79, true }, { 2, 79, true }, { 2, 40, true }, { 4, 100, true }, { 4, 79, false }, { 8, 79, false }, { 2, 30, false }, { 3, 12, false } };
    for (const auto& c : cases)
    {
        const auto line = progressLine (files (c.files), c.width);
        EXPECT_LE (line.length(), c.width) << line;
        EXPECT_EQ (line.contains ("take-"), c.onePerFile) << line;
        EXPECT_EQ (line.contains (juce::String (c.files) + " files"), ! c.onePerFile && c.width >= 20) << line;
        // The percentage must survive in every form, even at 12 columns; all files stand at 0.37,
        // so any average is 37% too.
        EXPECT_EQ (line.indexOf (" 37%") >= 0, true) << line;
        if (c.onePerFile)
        {
            // Splitting at "%" gives one piece more than there are signs, so this counts the
            // percentages: one for each file.
            EXPECT_EQ (juce::StringArray::fromTokens (line, "%", {}).size() - 1, c.files) << line;
        }
    }
}
} // namespace corvane
