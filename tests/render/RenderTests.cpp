/*
 * Renders short generated voices and noise through the command-line renderer, then reads the
 * written files back to check format, length, sound, messages and exit codes. Most tests build an
 * input with voice(), call runRenderer with an argument list and compare readBack's result with
 * numbers worked out from the sample rate. One test instead feeds the same input to a
 * CorvaneProcessor in this process through processDirectly and demands identical samples. The
 * interruption test spawns the renderer binary itself, because it needs the process ID to send
 * signals to. Presets saved by a test go to the presets folder, and the test that saves one
 * deletes it again at its end.
 */
#include <gtest/gtest.h>

#include "plugin/CorvaneProcessor.h"
#include "render/RenderFixture.h"
#include "tools/render/AudioFileIO.h"
#include "tools/render/LoudnessMeter.h"
#include "tools/render/VoiceSynth.h"

#include <spawn.h>
#include <sys/stat.h>

namespace corvane
{
using namespace test;

namespace
{
// Squares are summed over the channels together, so a stereo buffer gives one figure and not one
// per side. The range from start to start + num has to lie inside the buffer. With num 0 nothing
// is summed and the divisor is held at 1, so the result is 0 and not a division by zero.
double rmsOf (const juce::AudioBuffer<float>& b, int start, int num)
{
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < start + num; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return std::sqrt (sum / juce::jmax (1, num * b.getNumChannels()));
}

// Stands in for a host's transport: it gives the direct run the tempo that the renderer gets
// through --tempo. Only the tempo and the playing flag are filled in, so position fields such as
// the time in samples stay unset.
class FixedTempo : public juce::AudioPlayHead
{
public:
    explicit FixedTempo (double b) : bpm (b) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
    double bpm;
};

// Everything the direct reference run needs to match a render.
juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& input, double sampleRate, const juce::String& preset,
                                          const juce::String& setText, double bpm, int blockSize, int tailSamples)
{
    // The preset is loaded before the set text is applied, because --set is meant to override the
    // preset. In the other order the preset could take the overrides back.
    CorvaneProcessor processor;
    processor.getPresetManager().loadPreset (preset);
    CorvaneProcessor::applyParameterText (processor.getValueTreeState(), setText);

    const int channels = input.getNumChannels();
    // A count other than 1 gets a stereo layout, so the input has to have one or two channels.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns without a value and does
    // not compile in a function that returns a buffer.
    EXPECT_TRUE (processor.setBusesLayout (layout));
    FixedTempo head (bpm);
    // The processor is handed a bare pointer, so head has to stay alive until the last
    // processBlock call below.
    processor.setPlayHead (&head);
    processor.prepareToPlay (sampleRate, blockSize);

    const int inLength = input.getNumSamples();
    // One buffer holds the input followed by silence, and the tail is what the processor makes of
    // that silence. With 1.2 s of input at 48000 Hz and a tail of 24000 samples it is 57600 +
    // 24000 = 81600 samples long.
    juce::AudioBuffer<float> out (channels, inLength + tailSamples);
    out.clear();
    for (int ch = 0; ch < channels; ++ch)
        out.copyFrom (ch, 0, input, ch, 0, inLength);

    juce::MidiBuffer midi;
    // Each block points into out's own memory, so processing replaces the input in place. The last
    // block of a span is shortened to fit: 57600 samples in blocks of 333 make 172 full blocks and
    // one of 324.
    auto runSpan = [&] (int start, int end) {
        for (int pos = start; pos < end; pos += blockSize)
        {
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), channels, pos, juce::jmin (blockSize, end - pos));
            processor.processBlock (block, midi);
        }
    };
    // Input and tail run as two spans, so that a block always ends exactly where the input ends.
    // The result is compared sample for sample, so a block straddling that point could show up as
    // a mismatch wherever the output depends on the block split.
    runSpan (0, inLength);
    runSpan (inLength, inLength + tailSamples);
    return out;
}

} // namespace

// Each row renders half a second of voice with a tail of 0.25 s. Without --bits the depth follows
// the input as far as the output type can hold it; with --bits the option decides.
TEST_F (RenderTest, KeepsChannelsRateAndLengthAndChoosesTheDepth)
{
    struct Case
    {
        int channels;
        double rate;
        int bits;
        const char* extension;
        // Null leaves --bits off the command line, which is a different case from naming the
        // input's own depth.
        const char* bitsOption;
        int expectedBits;
        bool expectedFloat;
    };
    const Case cases[] = {
        { 1, 44100.0, 24, ".wav", nullptr, 24, false },
        { 2, 48000.0, 16, ".wav", nullptr, 16, false },
        { 2, 96000.0, 32, ".wav", nullptr, 32, true }, // float stays float
        { 1, 48000.0, 32, ".wav", "16", 16, false },
        { 1, 48000.0, 16, ".wav", "32f", 32, true },
        { 2, 44100.0, 16, ".aiff", "24", 24, false },
        { 1, 48000.0, 32, ".aif", nullptr, 24, false }, // AIFF holds no float: 24 bits
    };
    int k = 0;
    for (const auto& c : cases)
    {
        // The counter goes up only when the output name is built, so the input and output of one
        // case share a number and no case reads a file left by another.
        const auto in = voice ("in" + juce::String (k) + ".wav", c.channels, c.rate, c.bits, 0.5);
        const auto out = path ("out" + juce::String (k++) + c.extension);
        juce::StringArray args { in.getFullPathName(), "-o", out, "--tail", "0.25" };
        if (c.bitsOption != nullptr)
            args.addArray (juce::StringArray { "--bits", c.bitsOption });

        const auto r = runRenderer (args);
        ASSERT_EQ (r.exitCode, 0) << r.output();
        const auto a = readBack (out);
        EXPECT_EQ (a.buffer.getNumChannels(), c.channels);
        EXPECT_EQ (a.sampleRate, c.rate);
        // Input and tail are rounded to samples separately and then added. At 44100 Hz that is
        // 22050 + 11025 = 33075.
        EXPECT_EQ (a.buffer.getNumSamples(), (int) std::lround (0.5 * c.rate) + (int) std::lround (0.25 * c.rate));
        EXPECT_EQ (a.bits, c.expectedBits) << out;
        EXPECT_EQ (a.isFloat, c.expectedFloat) << out;
        // The expected word follows the meter's availability, so the test passes both with and
        // without a working loudness meter.
        EXPECT_TRUE (r.output().contains (LoudnessMeter::isAvailable() ? "LUFS" : "loudness n/a")) << r.output();
    }

    // --tail 0 ends exactly at the input's end.
    const auto in = voice ("short.wav", 1, 48000.0, 24, 0.3);
    ASSERT_EQ (runRenderer ({ in.getFullPathName(), "-o", path ("notail.wav"), "--tail", "0" }).exitCode, 0);
    // 0.3 s at 48000 Hz is 14400 samples, with nothing added.
    EXPECT_EQ (readBack (dir.getChildFile ("notail.wav")).buffer.getNumSamples(), 14400);
}

TEST_F (RenderTest, AutomaticTailStopsAfterOneHundredQuietMilliseconds)
{
    const auto in = voice ("in.wav", 2, 48000.0, 32, 0.5);
    // At 48000 Hz the 0.5 s input is 24000 samples and the quiet stretch of 100 ms is 4800.
    const int inLength = 24000, quietRun = 4800;
    constexpr float quiet = 3.16227766e-5f; // -90 dBFS

    // A dry chain is quiet at once: the tail is just the quiet 100 ms.
    auto r = runRenderer ({ in.getFullPathName(), "-o", path ("dry.wav"), "--preset", "Init" });
    ASSERT_EQ (r.exitCode, 0) << r.output();
    // 24000 + 4800 = 28800 samples: the quiet stretch is counted from the input's end, not from
    // somewhere inside the input.
    EXPECT_EQ (readBack (dir.getChildFile ("dry.wav")).buffer.getNumSamples(), inLength + quietRun);

    // A long reverb rings on; the file ends once the last 100 ms have stayed below -90 dBFS.
    r = runRenderer ({ in.getFullPathName(), "-o", path ("wet.wav"), "--preset", "Init", "--set", "revReturn=10,revDecay=3,mix=100" });
    ASSERT_EQ (r.exitCode, 0) << r.output();
    const auto wet = readBack (dir.getChildFile ("wet.wav")).buffer;
    const int length = wet.getNumSamples();
    // A fatal check, since a reverb that added nothing would make the rest of this part
    // meaningless. It also keeps the index length - quietRun - 1 used below inside the tail.
    ASSERT_GT (length, inLength + quietRun);
    EXPECT_LE (length, inLength + 30 * 48000);

    // The louder of the two channels counts, so a tail that still rings on one side is not quiet
    // yet.
    auto level = [&] (int i) { return juce::jmax (std::abs (wet.getSample (0, i)), std::abs (wet.getSample (1, i))); };
    // ASSERT stops at the first loud sample, which saves up to 4800 failure messages for one
    // fault.
    for (int i = length - quietRun; i < length; ++i)
        ASSERT_LT (level (i), quiet) << i;
    // The sample just before the quiet stretch must still be loud. If it were quiet too, the
    // stretch would have been complete one sample earlier and the file would be too long.
    EXPECT_GE (level (length - quietRun - 1), quiet);

    // An echo that never dies away stops at the cap, 30 s unless --max-tail says otherwise,
    // and the cut is reported.
    for (const auto* cap : { "", "2.5" })
    {
        juce::StringArray args { in.getFullPathName(), "-o", path ("endless.wav"), "--preset", "Init", "--bits", "32f",
                                 "--set", "dlyReturn=10,dlyFeedback=95,dlyTime=2,revReturn=10,revDecay=10" };
        // Without the option the renderer's own cap is in force, which is the first round of this
        // loop.
        if (*cap != 0)
            args.addArray (juce::StringArray { "--max-tail", cap });
        r = runRenderer (args);
        ASSERT_EQ (r.exitCode, 0) << r.output();
        const double seconds = *cap != 0 ? 2.5 : 30.0;
        // The cap counts from the input's end: 2.5 s gives 24000 + 120000 = 144000 samples, and 30
        // s gives 24000 + 1440000 = 1464000.
        EXPECT_EQ (readBack (dir.getChildFile ("endless.wav")).buffer.getNumSamples(), inLength + (int) (seconds * 48000)) << cap;
        // The text is matched up to the minus sign, so a negative level has to follow but its
        // exact figure is left open. One decimal turns the caps into "30.0" and "2.5".
        EXPECT_TRUE (r.firstErrorLine().contains ("the tail was cut at the " + juce::String (seconds, 1) + " s cap while still at -")) << r.err;
    }
}

TEST_F (RenderTest, OutputEqualsTheProcessorRunDirectly)
{
    struct Case
    {
        int channels;
        const char* preset;
        const char* set;
        double bpm;
        // The sizes differ on purpose: 333 divides neither the input nor the tail evenly, so
        // shortened blocks are covered as well.
        int block;
    };
    const Case cases[] = {
        { 2, "Adlibs - Space Delay", "", 97.0, 256 },
        { 1, "Brackwell", "drive=35,chorus=20", 120.0, 512 },
        { 2, "Backs - Wide Double", "revReturn=4", 140.0, 333 },
    };
    for (const auto& c : cases)
    {
        // A 32-bit input gives a float output when --bits is absent, so samples pass through both
        // files without being rounded. A depth of 16 or 24 bits would quantise them and break the
        // exact comparison below.
        const auto in = voice ("in.wav", c.channels, 48000.0, 32, 1.2);
        const auto out = path ("out.wav");
        juce::StringArray args { in.getFullPathName(), "-o", out, "--preset", c.preset, "--tempo", juce::String (c.bpm),
                                 "--block", juce::String (c.block), "--tail", "0.5" };
        if (juce::String (c.set).isNotEmpty())
            args.addArray (juce::StringArray { "--set", c.set });

        const auto r = runRenderer (args);
        ASSERT_EQ (r.exitCode, 0) << r.output();
        const auto rendered = readBack (dir.getChildFile ("out.wav")).buffer;
        // The direct run starts from the file as read back, so both runs see the very same input
        // samples.
        const auto input = readBack (in).buffer;
        // The last argument is the 0.5 s tail in samples, 24000 at 48000 Hz, and has to change
        // together with --tail.
        const auto expected = processDirectly (input, 48000.0, c.preset, c.set, c.bpm, c.block, 24000);

        ASSERT_EQ (rendered.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (rendered.getNumSamples(), expected.getNumSamples());
        // Mismatches are counted and checked once, so a broken render reports one number and not
        // thousands of failures.
        int mismatches = 0;
        for (int ch = 0; ch < expected.getNumChannels(); ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                mismatches += rendered.getSample (ch, i) != expected.getSample (ch, i) ? 1 : 0;
        EXPECT_EQ (mismatches, 0) << c.preset;
        // Two silent buffers would be equal as well, so the reference has to carry an audible
        // signal for the match to mean anything.
        EXPECT_GT (rmsOf (expected, 0, expected.getNumSamples()), 1.0e-3) << c.preset;
    }
}

TEST_F (RenderTest, PresetChangesTheSoundAndSetOverridesIt)
{
    const auto in = voice ("in.wav", 1, 48000.0, 32, 1.0);
    // Renders the one shared input under the given options. The tail of 0 gives each result the
    // length of the input, which the comparisons below rely on when they index several buffers
    // with the same n. A bad exit code is recorded, and the lambda still returns a buffer.
    auto render = [&] (const juce::String& out, const juce::StringArray& extra) {
        juce::StringArray args { in.getFullPathName(), "-o", path (out), "--tail", "0" };
        args.addArray (extra);
        const auto r = runRenderer (args);
        EXPECT_EQ (r.exitCode, 0) << r.output();
        return readBack (dir.getChildFile (out)).buffer;
    };

    const auto init = render ("init.wav", { "--preset", "Init" });
    const auto radio = render ("radio.wav", { "--preset", "Adlibs - Phone" });
    const auto quieter = render ("quieter.wav", { "--preset", "Init", "--set", "output=-12" });
    const int n = init.getNumSamples();

    double difference = 0.0;
    for (int i = 0; i < n; ++i)
        difference += std::abs (init.getSample (0, i) - radio.getSample (0, i));
    // The mean absolute difference per sample has to pass 0.001, so a stray rounding difference
    // does not count as a change of sound.
    EXPECT_GT (difference / n, 1.0e-3);

    // --set comes after the preset: the preset's own output level would be 0 dB.
    const auto ratioDb = 20.0 * std::log10 (rmsOf (quieter, n / 2, n / 2) / rmsOf (init, n / 2, n / 2));
    // Both levels come from the second half, samples 24000 to 47999, which leaves out whatever
    // settles at the start. An amplitude ratio of about 0.251 gives -12 dB.
    EXPECT_NEAR (ratioDb, -12.0, 0.5);

    // An exact comparison of channel 0, which is enough here because the input is mono and a
    // render keeps its channel count.
    auto same = [n] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
        for (int i = 0; i < n; ++i)
            if (a.getSample (0, i) != b.getSample (0, i))
                return false;
        return true;
    };

    // Without --preset the start preset applies.
    EXPECT_TRUE (same (render ("start.wav", {}), render ("brackwell.wav", { "--preset", "Brackwell" })));

    // A saved state block and a preset file give the sound they were saved with.
    {
        // State block and preset file are written from one processor with the same settings, so
        // both have to reproduce the "Adlibs - Phone" render made above. The processor is gone
        // before the renderer reads the two files.
        CorvaneProcessor processor;
        processor.getPresetManager().loadPreset ("Adlibs - Phone");
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        ASSERT_TRUE (dir.getChildFile ("phone.state").replaceWithData (state.getData(), state.getSize()));
        ASSERT_TRUE (processor.getPresetManager().savePreset ("Phone Copy"));
    }
    const auto presetFile = PresetManager::getPresetsFolder().getChildFile ("Phone Copy.cvp");
    EXPECT_TRUE (same (radio, render ("state.wav", { "--state", path ("phone.state") })));
    EXPECT_TRUE (same (radio, render ("file.wav", { "--preset-file", presetFile.getFullPathName() })));
    // The saved preset is removed again, so that it does not turn up in a later listing of user
    // presets.
    presetFile.deleteFile();
}

TEST_F (RenderTest, ListsFactoryAndUserPresetsAndParameters)
{
    {
        // The listing needs a user preset to show, and this processor exists only to save one.
        CorvaneProcessor processor;
        ASSERT_TRUE (processor.getPresetManager().savePreset ("My Take"));
    }
    const auto r = runRenderer ({ "--list-presets" });
    ASSERT_EQ (r.exitCode, 0) << r.output();

    CorvaneProcessor processor;
    const auto factory = processor.getPresetManager().getFactoryPresetNames();
    // The count is fixed here, so adding or removing a factory preset means changing this number
    // too.
    ASSERT_EQ (factory.size(), 22);
    juce::StringArray lines;
    lines.addLines (r.output());
    // Preset names are indented by two spaces and headings are not. Comparing whole lines keeps a
    // name that is part of another from passing.
    for (const auto& name : factory)
        EXPECT_TRUE (lines.contains ("  " + name)) << name;
    for (auto* category : { "FACTORY", "ARTIST STYLES", "BACKS & ADLIBS", "USER" })
        EXPECT_TRUE (lines.contains (category)) << category;
    // indexOf gives -1 for a line that is not there, and -1 is never greater than another index,
    // so a missing preset fails as well as one listed under an earlier heading.
    EXPECT_GT (lines.indexOf ("  My Take"), lines.indexOf ("USER"));

    // A user preset renders like any other.
    const auto in = voice ("in.wav", 1);
    EXPECT_EQ (runRenderer ({ in.getFullPathName(), "-o", path ("mine.wav"), "--preset", "My Take" }).exitCode, 0);
    processor.getPresetManager().getPresetsFolder().getChildFile ("My Take.cvp").deleteFile();

    const auto params = runRenderer ({ "--list-params" });
    ASSERT_EQ (params.exitCode, 0);
    juce::StringArray paramLines;
    paramLines.addLines (params.output().trimEnd());
    // One line more than the table has parameters. Trailing line breaks are trimmed first, so they
    // cannot change the count.
    EXPECT_EQ (paramLines.size(), (int) parameterTable().size() + 1);
    EXPECT_TRUE (params.output().contains ("revType")) << params.output();
    EXPECT_TRUE (params.output().contains ("-24 to 24"));
}

TEST_F (RenderTest, BadInputFailsWithOneLineAndWritesNothing)
{
    // A valid input for the rows that test options or outputs, so that their error can come only
    // from the part under test.
    const auto good = voice ("good.wav", 1, 48000.0, 16, 0.2);
    const auto g = good.getFullPathName();

    dir.getChildFile ("text.wav").replaceWithText ("not audio at all");
    // Opening a pipe that nobody writes to blocks the reader, so the renderer has to refuse it by
    // its file type before it tries to read.
    ASSERT_EQ (::mkfifo (path ("pipe.wav").toRawUTF8(), 0600), 0);
    dir.getChildFile ("preset.cvp").replaceWithText ("<NOPE/>");
    dir.getChildFile ("state.bin").replaceWithText ("VC2!garbage");
    {
        juce::AudioBuffer<float> nan (1, 4800);
        nan.clear();
        // Sample 2400 at 48000 Hz lies at 0.050 s, the time the message has to name. The file is
        // written with 32 bits because an integer format cannot store a NaN.
        nan.setSample (0, 2400, std::numeric_limits<float>::quiet_NaN());
        juce::String error;
        ASSERT_TRUE (writeAudioFile (dir.getChildFile ("nan.wav"), nan, 48000.0, 32, error)) << error;
    }
    {
        juce::AudioBuffer<float> three (3, 4800);
        three.clear();
        juce::String error;
        ASSERT_TRUE (writeAudioFile (dir.getChildFile ("three.wav"), three, 48000.0, 16, error)) << error;
    }

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        // A part of the expected message. The exit code beside it is 2 for a command line that is
        // refused, such as an unknown option or preset, and 1 for a file that cannot be used, such
        // as a missing input.
        const char* mentions;
    };
    const auto out = path ("out.wav");
    const Case cases[] = {
        { { g, "-o", out, "--frobnicate" }, 2, "--frobnicate" },
        { { g, "-o", out, "--tempo", "fast" }, 2, "--tempo" },
        { { g }, 2, "no output" },
        { { path ("missing.wav"), "-o", out }, 1, "missing.wav: no such file" },
        { { path ("pipe.wav"), "-o", out }, 1, "pipe.wav: not a regular file (a pipe or a device)" },
        { { "/dev/zero", "-o", out }, 1, "/dev/zero: not a regular file" },
        { { path ("text.wav"), "-o", out }, 1, "text.wav: not a readable audio file" },
        { { path ("three.wav"), "-o", out }, 1, "three.wav: has 3 channels" },
        { { dir.getFullPathName(), "-o", out }, 1, "is a folder" },
        { { path ("nan.wav"), "-o", out }, 1, "nan.wav: holds invalid (non-finite) samples at 0.050 s" },
        { { g, "-o", out, "--preset", "No Such Preset" }, 2, "unknown preset 'No Such Preset'" },
        { { g, "-o", out, "--preset", "radio redy" }, 2, "unknown preset 'radio redy'; did you mean 'Radio Ready'? (see --list-presets)" },
        { { g, "-o", out, "--preset-file", path ("nothing.cvp") }, 2, "--preset-file: cannot read" },
        { { g, "-o", out, "--preset-file", path ("preset.cvp") }, 2, "is not a Corvane preset" },
        { { g, "-o", out, "--state", path ("nothing.bin") }, 2, "--state: cannot read" },
        { { g, "-o", out, "--state", path ("state.bin") }, 2, "is not a Corvane state block" },
        { { g, "-o", out, "--set", "drive=40,bogus=1" }, 2, "unknown parameter ID 'bogus'" },
        { { g, "-o", out, "--set", "drive=loud" }, 2, "'loud' for drive is not a number" },
        { { g, "-o", path ("no/such/folder/out.wav") }, 1, "does not exist" },
        { { g, "-o", path ("out.mp3") }, 2, "unsupported output type" },
        { { g, "-o", path ("out.aiff"), "--bits", "32f" }, 2, "float" },
        { { g, "-o", g }, 1, "output is the input file itself" },
        { { g, "--out-dir", dir.getFullPathName() }, 1, "output is the input file itself" },
        { { g, "--out-dir", path ("good.wav") }, 2, "is a file, not a folder" },
    };

    // Taken once the bad files exist and before the first run, so the comparison after each case
    // catches an output or a leftover temporary file.
    const auto before = filesInDir();
    const auto goodBytes = good.loadFileAsString();
    for (const auto& c : cases)
    {
        const auto r = runRenderer (c.args);
        const auto what = c.args.joinIntoString (" ");
        EXPECT_EQ (r.exitCode, c.exitCode) << what << "\n"
                                           << r.output();
        EXPECT_TRUE (r.output().contains (c.mentions)) << what << "\n"
                                                       << r.output();
        EXPECT_TRUE (r.output().startsWith ("corvane-render: error: ")) << r.output();
        // With the trailing line break trimmed, a remaining one would mean the message runs over
        // several lines.
        EXPECT_EQ (r.output().trimEnd().indexOfChar ('\n'), -1) << r.output();
        EXPECT_EQ (filesInDir(), before) << what;
    }
    // Two cases name the input as its own output. The list of file names would not show an
    // overwritten input, so its content is compared too.
    EXPECT_EQ (good.loadFileAsString(), goodBytes);
}

TEST_F (RenderTest, BatchRendersTheGoodFilesWhenOneFails)
{
    const auto a = voice ("a.wav", 1, 48000.0, 16, 0.3);
    const auto b = voice ("b.wav", 2, 44100.0, 24, 0.3);
    dir.getChildFile ("bad.wav").replaceWithText ("junk");
    const auto outDir = dir.getChildFile ("rendered");

    // An output already there is replaced only by a complete render.
    ASSERT_TRUE (outDir.createDirectory());
    outDir.getChildFile ("bad.wav").replaceWithText ("keep me");

    // The unreadable file stands between two good ones, so a batch that gave up at the first
    // failure would lose b.wav.
    const auto r = runRenderer ({ a.getFullPathName(), path ("bad.wav"), b.getFullPathName(), "--out-dir", outDir.getFullPathName(), "--jobs", "2" });
    EXPECT_EQ (r.exitCode, 1) << r.output();
    EXPECT_TRUE (r.output().contains ("bad.wav: not a readable audio file")) << r.output();
    EXPECT_EQ (readBack (outDir.getChildFile ("a.wav")).buffer.getNumChannels(), 1);
    EXPECT_EQ (readBack (outDir.getChildFile ("b.wav")).buffer.getNumChannels(), 2);
    EXPECT_EQ (outDir.getChildFile ("bad.wav").loadFileAsString(), "keep me");
    // The two renders and the old bad.wav. A fourth file would be a leftover of the failed one.
    EXPECT_EQ (outDir.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 3);

    // Two inputs of one name would write one output: the second is refused.
    dir.getChildFile ("sub").createDirectory();
    // The copy differs from a.wav only in its folder, and --out-dir keeps just the file name, so
    // both would land on clash/a.wav.
    ASSERT_TRUE (a.copyFileTo (dir.getChildFile ("sub/a.wav")));
    const auto clash = runRenderer ({ a.getFullPathName(), path ("sub/a.wav"), "--out-dir", path ("clash") });
    EXPECT_EQ (clash.exitCode, 1) << clash.output();
    EXPECT_TRUE (clash.output().contains ("another input already writes this output")) << clash.output();
}

TEST_F (RenderTest, InterruptedRenderLeavesNoPartialFile)
{
    // A minute of noise renders for long enough to be interrupted.
    const auto in = dir.getChildFile ("long.wav");
    {
        // 60 s at 48000 Hz make 2880000 samples per channel. The generator below has a fixed seed,
        // so each run of the test renders the same noise.
        juce::AudioBuffer<float> noise (2, 48000 * 60);
        juce::Random random (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));
        juce::String error;
        ASSERT_TRUE (writeAudioFile (in, noise, 48000.0, 16, error)) << error;
    }
    const auto out = dir.getChildFile ("out.wav");

    // Every signal whose default action ends the process, not only the usual three.
    const rlimit noCore { 0, 0 };
    ::setrlimit (RLIMIT_CORE, &noCore);
    // Some of these signals, SIGXFSZ among them, dump core by default. The limit of zero set above
    // is inherited by the spawned renderer, so no core file is written. It also stays in force for
    // the rest of this test process.
    for (const int sig : { SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGRTMIN })
    {
        // Written anew for each signal, so the check after the kill shows whether this round
        // replaced it.
        out.replaceWithText ("previous render");
        const std::string binary = CORVANE_RENDER_BINARY, input = in.getFullPathName().toStdString(), output = out.getFullPathName().toStdString();
        // The pointers refer to the strings above, which have to live until posix_spawn returns.
        // The list ends with a null pointer, as the call requires, and the casts are there because
        // its type is not const.
        std::vector<char*> argv { const_cast<char*> (binary.c_str()), const_cast<char*> (input.c_str()), const_cast<char*> ("-q"),
                                  const_cast<char*> ("-o"), const_cast<char*> (output.c_str()), nullptr };
        pid_t pid = 0;
        // Fatal on purpose: after a failed spawn pid would still be 0, and kill with 0 signals the
        // whole process group, this test included.
        ASSERT_EQ (posix_spawn (&pid, binary.c_str(), nullptr, nullptr, argv.data(), environ), 0);

        // Wait for the temporary file to appear, then send the signal.
        bool started = false;
        // At most 400 waits of 5 ms, about 2 s, so a renderer that does not get going cannot hang
        // the test.
        for (int i = 0; i < 400 && ! started; ++i)
        {
            juce::Thread::sleep (5);
            started = dir.findChildFiles (juce::File::findFiles, false, ".out*").size() > 0;
        }
        ::kill (pid, sig);
        int status = 0;
        // The signal is sent and the child collected even when no temporary file showed up;
        // started is checked only afterwards, so no round leaves a process behind. Until waitpid
        // collects it, the process ID cannot pass to another process.
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        EXPECT_TRUE (started) << sig;
        // The process has to die from the signal itself. Cleaning up and then leaving with an
        // ordinary exit code would hide the interruption from the caller.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == sig) << sig << ": " << status;

        EXPECT_EQ (out.loadFileAsString(), "previous render") << sig;
        // Just the input and the old output may remain, so a temporary file left behind fails
        // here.
        EXPECT_EQ (filesInDir(), juce::StringArray ({ "long.wav", "out.wav" })) << sig;
    }
}

// A voice at low rates the renderer takes comes out at its own level, where every fixed
// corner of the chain has to be held below the rate's Nyquist.
TEST_F (RenderTest, LowRatesRenderAtTheVoicesLevel)
{
    // The Nyquist frequencies are 500, 750 and 2000 Hz.
    for (double rate : { 1000.0, 1500.0, 4000.0 })
    {
        const auto name = juce::String ((int) rate);
        const auto low = voice ("low" + name + ".wav", 1, rate, 16, 2.0);
        // Float output keeps peaks above 1.0, which an integer file would clip, so the upper bound
        // below can notice a filter that runs away.
        const auto r = runRenderer ({ low.getFullPathName(), "-o", path ("out" + name + ".wav"), "--tail", "0", "--bits", "32f" });
        ASSERT_EQ (r.exitCode, 0) << r.output();
        const auto b = readBack (dir.getChildFile ("out" + name + ".wav"));
        EXPECT_LT (b.buffer.getMagnitude (0, 0, b.buffer.getNumSamples()), 2.0f) << rate << " Hz";
        // The lower bound catches the opposite failure, a chain that swallows the voice.
        EXPECT_GT (rmsOf (b.buffer, 0, b.buffer.getNumSamples()), 1.0e-3) << rate << " Hz";
    }
}
} // namespace corvane
