// Inputs and disks that fail or lie: each gives one line, exits with its status and leaves
// nothing behind.

#include "render/RenderFixture.h"

#include "plugin/CorvaneProcessor.h"
#include "presets/SafeFiles.h"

#include <sys/stat.h>

namespace corvane
{
using namespace test;

namespace
{
// The voice as a 16-bit WAV with its data chunk's size field and length changed.
juce::File alteredWav (const juce::File& source, const juce::File& target, juce::uint32 claimedBytes, int keptDataBytes)
{
    juce::MemoryBlock data;
    source.loadFileAsData (data);
    const auto* bytes = static_cast<const char*> (data.getData());
    int at = -1;
    // The search starts after the 12 bytes of "RIFF", size and "WAVE" and stops at the first
    // match. The i + 8 bound makes sure that the chunk's name and its size field both lie inside
    // the file.
    for (int i = 12; i + 8 <= (int) data.getSize() && at < 0; ++i)
        if (std::memcmp (bytes + i, "data", 4) == 0)
            at = i;
    // Not fatal, because ASSERT needs a function that returns void. A negative position means that
    // no data chunk was found.
    EXPECT_GT (at, 0);
    // Keeps everything up to and including the 8-byte chunk header, then at most keptDataBytes of
    // samples. The minimum stops the copy from running past the source when a case asks for more
    // than it has.
    juce::MemoryBlock out (bytes, (size_t) (at + 8 + juce::jmin (keptDataBytes, (int) data.getSize() - at - 8)));
    // WAV sizes are little-endian whatever the machine. The field sits 4 bytes into the chunk
    // header; the size in the outer RIFF header is left as it was.
    const auto le = juce::ByteOrder::swapIfBigEndian (claimedBytes);
    std::memcpy (static_cast<char*> (out.getData()) + at + 4, &le, 4);
    target.replaceWithData (out.getData(), out.getSize());
    return target;
}
} // namespace

TEST_F (RenderTest, StreamedAndCutShortWavsRenderWhatTheyHold)
{
    const auto source = voice ("source.wav", 1, 48000.0, 16, 1.0); // 96000 data bytes
    struct Case
    {
        const char* name;
        juce::uint32 claimed;
        int kept;
        int exitCode;
        const char* firstLine;
        int length;
    };
    // The claimed seconds are the size field over 96000 bytes per second (48000 samples of 2
    // bytes): 0x7ffff000 is 2147479552, giving 22369.58 s. The cut of 48001 bytes leaves 24000
    // whole samples and one odd byte, which must not count as a sample.
    const Case cases[] = {
        { "pipe.wav", 0x7ffff000u, 96000, 0, "pipe.wav: header claims 22369.58 s, file holds 1.00 s; rendering what is there", 48000 },
        { "stream.wav", 0xffffffffu, 96000, 0, "stream.wav: header claims 44739.24 s, file holds 1.00 s", 48000 },
        { "cut.wav", 96000, 48001, 0, "cut.wav: header claims 1.00 s, file holds 0.50 s", 24000 },
        { "empty.wav", 96000, 0, 1, "corvane-render: error: ", 0 },
    };
    for (const auto& c : cases)
    {
        const auto in = alteredWav (source, dir.getChildFile (c.name), c.claimed, c.kept);
        const auto out = dir.getChildFile ("out.wav");
        // The empty case checks that no output appears, so the file from the case before has to go
        // first.
        out.deleteFile();
        const auto r = runRenderer ({ in.getFullPathName(), "-o", out.getFullPathName(), "--tail", "0", "-q" });
        EXPECT_EQ (r.exitCode, c.exitCode) << c.name << "\n"
                                           << r.err;
        EXPECT_TRUE (r.firstErrorLine().contains (c.firstLine)) << r.err;
        // A length of 0 marks the case that must fail: it has no output to read back, and its
        // message has to name the input.
        if (c.length > 0)
        {
            EXPECT_EQ (readBack (out).buffer.getNumSamples(), c.length) << c.name;
        }
        else
        {
            EXPECT_TRUE (r.err.contains ("empty.wav: holds no audio data")) << r.err;
            EXPECT_FALSE (out.exists());
        }
    }
}

TEST_F (RenderTest, DiskFullInTheLastChunkLeavesNothing)
{
    // One second of 16-bit mono is a 96104-byte WAV; the disk takes all but its last 800 bytes,
    // which the stream holds until the file is closed.
    const auto in = voice ("in.wav", 1, 48000.0, 16, 1.0);
    // 95304 is 96104 - 800, so the failure comes when the last buffered bytes are flushed at
    // closing. 40000 makes an ordinary write fail partway through the data.
    for (const rlim_t limit : { (rlim_t) 95304, (rlim_t) 40000 })
    {
        const auto r = runRenderer ({ in.getFullPathName(), "-o", path ("out.wav"), "--tail", "0", "-q" }, { {}, limit });
        EXPECT_EQ (r.exitCode, 1) << limit << "\n"
                                  << r.err;
        // The message must name the path the user asked for, even if the bytes were going to a
        // file of another name.
        EXPECT_TRUE (r.firstErrorLine().startsWith ("corvane-render: error: " + path ("out.wav") + ": writing failed (")) << r.err;
        // No newline left after trimming means that the error is a single line.
        EXPECT_EQ (r.err.trimEnd().indexOfChar ('\n'), -1) << r.err;
        // The listing shows the input alone, which rules out both a partial out.wav and a
        // forgotten temporary.
        EXPECT_EQ (filesInDir(), juce::StringArray ({ "in.wav" })) << limit;
    }

    // With room to spare the same render succeeds.
    const auto r = runRenderer ({ in.getFullPathName(), "-o", path ("out.wav"), "--tail", "0", "-q" }, { {}, 96104 });
    // The limit is the exact size of the finished file, 96000 data bytes and 104 of header, so
    // this also shows that the failures above came from the limit and not from the render.
    EXPECT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (dir.getChildFile ("out.wav").getSize(), 96104);
}

TEST_F (RenderTest, PresetAndStateFilesMustBeSmallRegularFiles)
{
    const auto in = voice ("in.wav", 1, 48000.0, 16, 0.2).getFullPathName();
    // Nobody opens this pipe for writing, so a plain open for reading would block for good. The
    // renderer has to look at the file's type before it reads.
    ASSERT_EQ (::mkfifo (path ("pipe.cvp").toRawUTF8(), 0600), 0);
    // The link is zero.cvp and points at /dev/zero; a check of the link alone, without following
    // it, would miss the device behind it.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (dir.getChildFile ("zero.cvp"), false));
    {
        // A state block over the cap: valid header, then far more text than any state has.
        juce::MemoryOutputStream big;
        big.write ("VC2!", 4);
        big.writeRepeatedByte ('A', maxPresetFileBytes + 16);
        ASSERT_TRUE (dir.getChildFile ("big.state").replaceWithData (big.getData(), big.getDataSize()));
    }

    struct Case
    {
        const char* option;
        juce::String file;
    };
    const Case cases[] = {
        { "--preset-file", "/dev/zero" },
        { "--state", "/dev/zero" },
        { "--preset-file", path ("pipe.cvp") },
        { "--state", path ("pipe.cvp") },
        { "--preset-file", path ("zero.cvp") },
        { "--state", path ("big.state") },
    };
    for (const auto& c : cases)
    {
        RunSettings settings;
        // /dev/zero never ends and the pipe never starts, so a renderer that tried to read them
        // would hang; the limit turns that into a failure.
        settings.timeoutMs = 20000;
        const auto r = runRenderer ({ in, "-o", path ("out.wav"), c.option, c.file }, settings);
        EXPECT_EQ (r.exitCode, 2) << c.option << " " << c.file << "\n"
                                  << r.err;
        // The line names the option as well as the file, quoted as it was given; the reason in
        // brackets is left open because it differs between the cases.
        EXPECT_TRUE (r.firstErrorLine().startsWith (juce::String ("corvane-render: error: ") + c.option + ": cannot read '" + c.file + "' ("))
            << r.err;
        EXPECT_EQ (r.err.trimEnd().indexOfChar ('\n'), -1) << r.err;
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    }

    // A real state of ordinary size still works.
    CorvaneProcessor processor;
    // Taking the state from the processor itself keeps this half valid if the format changes, and
    // shows that the size cap leaves room for a real one.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    ASSERT_TRUE (dir.getChildFile ("ok.state").replaceWithData (state.getData(), state.getSize()));
    const auto r = runRenderer ({ in, "-o", path ("out.wav"), "--state", path ("ok.state"), "-q" });
    EXPECT_EQ (r.exitCode, 0) << r.err;
}

TEST_F (RenderTest, MalformedUtf8ArgumentIsRefused)
{
    // These arguments are plain bytes in std::string and go through runRendererRaw, since a
    // juce::String is meant to hold valid text and could not be relied on to carry the broken
    // sequences.
    const auto in = voice ("in.wav", 1, 48000.0, 16, 0.2).getFullPathName().toStdString();
    // C0 80 spells U+0000 in two bytes where one would do, which UTF-8 forbids. The run of A's is
    // added separately because an A inside the literal would be read as another digit of the \x80
    // escape.
    const std::string overlong = std::string ("x\xc0\x80") + std::string (240, 'A');
    struct Case
    {
        std::vector<std::string> args;
        const char* firstLine;
    };
    // Arguments are counted from 1 after the program's name, options included: the input is 1, the
    // option 2 and its broken value 3.
    const Case cases[] = {
        { { overlong }, "corvane-render: error: argument 1 is not valid UTF-8" },
        { { in, "-o", "out\xed\xa0\x80.wav" }, "corvane-render: error: argument 3 is not valid UTF-8" },    // a surrogate
        { { in, "--preset", "\xf4\x90\x80\x80" }, "corvane-render: error: argument 3 is not valid UTF-8" }, // above U+10FFFF
        { { in, "--set", "drive=4\xe2\x82" }, "corvane-render: error: argument 3 is not valid UTF-8" },     // cut short
    };
    for (const auto& c : cases)
    {
        const auto r = runRendererRaw (c.args);
        EXPECT_EQ (r.exitCode, 2) << r.err;
        EXPECT_EQ (r.firstErrorLine(), c.firstLine) << r.err;
    }
    // Checked after all four runs: no output may appear, not even one with a repaired name for the
    // broken -o.
    EXPECT_EQ (filesInDir(), juce::StringArray ({ "in.wav" }));
}
} // namespace corvane
