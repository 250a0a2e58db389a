// Hostile and unusual WAV and AIFF layouts: chunks that claim more than the file holds or more
// entries than fit in them, and the rarer PCM depths.

#include "render/RenderFixture.h"

#include "tools/render/AudioInput.h"

namespace corvane
{
using namespace test;

namespace
{
// Turns a hex dump into the bytes of a whole file, for a case that spells out its header as well
// as its chunks.
juce::MemoryBlock fromHex (const char* hex)
{
    juce::MemoryBlock m;
    m.loadFromHexString (hex);
    return m;
}

// Little- or big-endian chunks, appended in order.
struct Bytes
{
    // The calls return the object itself, so a chunk reads as one chain. Sizes are written as
    // given and never checked against what follows, which is what lets a test make a chunk lie.
    // Only u16 and u32 obey big; id and raw copy bytes in the order given.
    juce::MemoryOutputStream out;
    bool big = false;

    Bytes& id (const char* four)
    {
        // Exactly four bytes are copied, so short names need their trailing space, as in "fmt "
        // and "cue ".
        out.write (four, 4);
        return *this;
    }
    Bytes& u32 (juce::uint32 v)
    {
        big ? out.writeIntBigEndian ((int) v) : out.writeInt ((int) v);
        return *this;
    }
    Bytes& u16 (int v)
    {
        // The cast keeps the low 16 bits, so 0xffff and 0xfffe reach the file unchanged although
        // they don't fit a signed short.
        big ? out.writeShortBigEndian ((short) v) : out.writeShort ((short) v);
        return *this;
    }
    Bytes& raw (const void* data, size_t n)
    {
        out.write (data, n);
        return *this;
    }
    Bytes& zeros (size_t n)
    {
        out.writeRepeatedByte (0, n);
        return *this;
    }
    juce::MemoryBlock block() const { return out.getMemoryBlock(); }
};

// fmt with a format tag, container bytes per sample and valid bits.
Bytes& wavFormat (Bytes& b, int tag, int channels, int containerBytes, int bits, juce::uint32 rate = 48000)
{
    // The frame size is channels times container bytes, and the byte rate follows from it: mono in
    // 2 bytes at 48000 Hz gives 2 and 96000. The valid bits are written separately, so 12 bits can
    // sit in a 2-byte container.
    return b.id ("fmt ").u32 (16).u16 (tag).u16 (channels).u32 (rate).u32 (rate * (juce::uint32) (channels * containerBytes))
        .u16 (channels * containerBytes).u16 (bits);
}

// The chunks are built first because the RIFF size, which counts the four bytes of "WAVE" as well,
// comes before them. That outer size is true; any damage lies in the chunks the callback writes.
juce::MemoryBlock wav (const std::function<void (Bytes&)>& chunks)
{
    Bytes body;
    chunks (body);
    Bytes file;
    file.id ("RIFF").u32 ((juce::uint32) body.out.getDataSize() + 4).id ("WAVE").raw (body.out.getData(), body.out.getDataSize());
    return file.block();
}

// A mono 16-bit data chunk of n samples of a ramp.
Bytes& rampData (Bytes& b, int n)
{
    // Steps of 64 leave the low four bits zero, so the same ramp also serves as left-justified
    // 12-bit audio. With 480 samples it peaks at 479 * 64 = 30656; from sample 512 on it wraps to
    // negative values.
    b.id ("data").u32 ((juce::uint32) n * 2);
    for (int i = 0; i < n; ++i)
        b.u16 (i * 64);
    return b;
}

// Passing true makes the stream keep its own copy of the bytes, so the caller may hand over a
// temporary block and the reader can outlive it.
std::unique_ptr<juce::AudioFormatReader> openBytes (const juce::MemoryBlock& bytes, InputReport& report, int maxChannels = 0)
{
    return openCheckedReader (std::make_unique<juce::MemoryInputStream> (bytes, true), report, maxChannels);
}

// 80-bit extended 48000 Hz, as AIFF's COMM holds it.
const unsigned char aiffRate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
} // namespace

// The place of the damage decides the outcome. A bad chunk ahead of the audio data stops the run
// with exit code 1, and one after it costs only its metadata, with a warning and exit code 0. A
// format chunk with no channels is fatal even after the data.
TEST_F (RenderTest, DamagedChunksAreRefusedOrLeftOutWithoutHangingOrAllocating)
{
    // Claims 0x7ffffff0 = 2147483632 bytes, but only 28 + 4 + 4 + 200 = 236 follow; the message
    // quotes both numbers when this chunk ends the file.
    const auto smplHuge = [] (Bytes& b) { b.id ("smpl").u32 (0x7ffffff0).zeros (28).u32 (0x7fffffff).u32 (0).zeros (200); };
    // Here the chunk size is honest and the count inside lies: 28 bytes are the 4-byte count plus
    // one 24-byte cue point, hence "room for 1".
    const auto cueHuge = [] (Bytes& b) { b.id ("cue ").u32 (28).u32 (0x7fffffff).zeros (24); };
    // The size has its top bit set and would be negative as a signed 32-bit number; the message
    // must still say 2147483648.
    const auto bextHuge = [] (Bytes& b) { b.id ("bext").u32 (0x80000000u).zeros (256); };
    // An honest size again: 28 + 4 + 4 bytes of fixed fields and 24 for a single loop make 60,
    // while the loop count claims 2147483647.
    const auto smplLoops = [] (Bytes& b) { b.id ("smpl").u32 (60).zeros (28).u32 (0x7fffffff).u32 (0).zeros (24); };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int exitCode;
        // Compared as a prefix after the file's folder, so a case may give only the start of the
        // message.
        const char* message; // the first line of standard error
    };
    const Case cases[] = {
        { "adtl.wav", fromHex ("524946462800000057415645666d7420100000000100010044ac000088580100020010004c495354f0ffff7f6164746c"), 1,
          "adtl.wav: damaged 'LIST' chunk (claims 2147483632 bytes, the file holds 4 after it)" },
        { "smpl-first.wav", wav ([&] (Bytes& b) { wavFormat (b, 1, 1, 2, 16); smplHuge (b); }), 1, "smpl-first.wav: damaged 'smpl' chunk (claims 2147483632" },
        { "cue-first.wav", wav ([&] (Bytes& b) { wavFormat (b, 1, 1, 2, 16); cueHuge (b); rampData (b, 480); }), 1,
          "cue-first.wav: damaged 'cue ' chunk (claims 2147483647 cue points, room for 1)" },
        { "bext-first.wav", wav ([&] (Bytes& b) { wavFormat (b, 1, 1, 2, 16); bextHuge (b); rampData (b, 480); }), 1, "bext-first.wav: damaged 'bext' chunk (claims 2147483648" },
        { "loops-first.wav", wav ([&] (Bytes& b) { wavFormat (b, 1, 1, 2, 16); smplLoops (b); rampData (b, 480); }), 1,
          "loops-first.wav: damaged 'smpl' chunk (claims 2147483647 loops, room for 1)" },
        { "smpl-after.wav", wav ([&] (Bytes& b) { wavFormat (b, 1, 1, 2, 16); rampData (b, 480); smplHuge (b); }), 0,
          "smpl-after.wav: damaged 'smpl' chunk (claims 2147483632 bytes, the file holds 236 after it) after the audio data; its metadata is left out; rendering the audio" },
        { "cue-after.wav", wav ([&] (Bytes& b) { wavFormat (b, 1, 1, 2, 16); rampData (b, 480); cueHuge (b); }), 0,
          "cue-after.wav: damaged 'cue ' chunk (claims 2147483647 cue points, room for 1) after the audio data" },
        { "inst-after.wav", wav ([&] (Bytes& b) { wavFormat (b, 1, 1, 2, 16); rampData (b, 480); b.id ("inst").u32 (0x7fffffff).zeros (7); }), 0,
          "inst-after.wav: damaged 'inst' chunk (claims 2147483647 bytes" },
        { "fmt-after.wav", wav ([&] (Bytes& b) { rampData (b, 480); wavFormat (b, 1, 0, 2, 16); }), 1, "fmt-after.wav: has 0 channels" },
        { "aiff-mark.aiff", [] {
              Bytes b;
              b.big = true;
              // The SSND size adds 8 bytes for its offset and block size to the 960 bytes of 480
              // mono 16-bit frames. MARK holds a 2-byte count and 8 more bytes, far too little for
              // the 65535 markers it claims.
              b.id ("FORM").u32 (0).id ("AIFF").id ("COMM").u32 (18).u16 (1).u32 (480).u16 (16).raw (aiffRate48k, 10);
              b.id ("MARK").u32 (10).u16 (0xffff).zeros (8);
              b.id ("SSND").u32 (8 + 960).u32 (0).u32 (0).zeros (960);
              return b.block();
          }(),
          1, "aiff-mark.aiff: damaged 'MARK' chunk (claims 65535 markers, room for 1)" },
    };

    for (const auto& c : cases)
    {
        const auto in = dir.getChildFile (c.name);
        ASSERT_TRUE (in.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto out = dir.getChildFile ("out.wav");
        // The cases share one output name, so a file left by an earlier successful case would
        // spoil the existence check below.
        out.deleteFile();
        RunSettings settings;
        // A hang ends as exit code -2 after 20 seconds, which matches neither expected code, so it
        // shows up as a failed case.
        settings.timeoutMs = 20000;
        const auto r = runRenderer ({ in.getFullPathName(), "-o", out.getFullPathName(), "--tail", "0", "-q" }, settings);
        EXPECT_EQ (r.exitCode, c.exitCode) << c.name << "\n" << r.err;
        const auto prefix = juce::String (c.exitCode == 0 ? "corvane-render: warning: " : "corvane-render: error: ") + in.getParentDirectory().getFullPathName() + "/";
        EXPECT_TRUE (r.firstErrorLine().startsWith (prefix + c.message)) << r.err;
        // With the final newline trimmed, a remaining one would mean a second line: one damaged
        // chunk gives one message.
        EXPECT_EQ (r.err.trimEnd().indexOfChar ('\n'), -1) << r.err;
        EXPECT_EQ (out.existsAsFile(), c.exitCode == 0) << c.name;
        if (c.exitCode == 0)
        {
            // The ramp has 480 frames and the tail is 0, so a warning must not cost a single frame
            // of audio.
            const auto back = readBack (out);
            ASSERT_EQ (back.buffer.getNumSamples(), 480) << c.name;
        }
        in.deleteFile();
    }
}

// Each file is written by hand with its valid bits at the top of the container, then decoded in
// this process through the checked reader, without running the program.
TEST (AudioInput, RarePcmDepthsDecodeAsLeftJustifiedSamples)
{
    // One sample of value v (in valid bits) in each layout; the decoder must give v / 2^(bits-1).
    struct Case
    {
        const char* name;
        int tag, container, bits;
        bool aiff;
    };
    const Case cases[] = {
        { "20-bit in 3 bytes", 1, 3, 20, false },      { "12-bit in 2 bytes", 1, 2, 12, false },
        { "4-bit in 1 byte", 1, 1, 4, false },         { "24-bit in 4 bytes", 0xfffe, 4, 24, false },
        { "AIFF 20-bit", 1, 3, 20, true },             { "AIFF 12-bit", 1, 2, 12, true },
        { "AIFF 4-bit", 1, 1, 4, true },
    };
    // These fit the smallest depth, 4 bits, whose range is -8 to 7, so one list serves every
    // layout. Both signs are there to show wrong sign extension.
    const int values[] = { 1, -1, 3, -4, 5 };
    for (const auto& c : cases)
    {
        Bytes data;
        data.big = c.aiff;
        for (int v : values)
        {
            // Left-justified: the valid bits at the top of the container, the rest zero.
            auto word = (juce::uint32) ((juce::int64) v << (c.container * 8 - c.bits));
            // For 4 bits, -1 shifted up by 4 is 0xf0; adding 0x80 and keeping one byte gives 0x70
            // = 112. Decoding takes (112 - 128) / 128 = -0.125, which is -1 / 8 as expected.
            if (! c.aiff && c.container == 1)
                word = (word + 0x80) & 0xff; // 8-bit WAV is unsigned
            for (int i = 0; i < c.container; ++i)
            {
                // AIFF puts the top byte first and WAV the lowest: in a 3-byte container the first
                // shift is 16 for AIFF and 0 for WAV.
                const int shift = c.aiff ? 8 * (c.container - 1 - i) : 8 * i;
                data.out.writeByte ((char) ((word >> shift) & 0xff));
            }
        }
        const auto dataBytes = (juce::uint32) data.out.getDataSize();

        Bytes file;
        file.big = c.aiff;
        if (c.aiff)
        {
            // The FORM size is 4 for "AIFF", 26 for COMM with its header, and 16 for the SSND
            // header with its offset and block size, plus the samples.
            file.id ("FORM").u32 (4 + 26 + 16 + dataBytes).id ("AIFF").id ("COMM").u32 (18).u16 (1).u32 (5).u16 (c.bits).raw (aiffRate48k, 10);
            file.id ("SSND").u32 (8 + dataBytes).u32 (0).u32 (0).raw (data.out.getData(), dataBytes);
        }
        else if (c.tag == 0xfffe)
        {
            static const unsigned char pcmGuid[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
            // The extensible format gives two depths: 32 bits for the container and, in the
            // 22-byte extension, the 24 that are valid. The fmt chunk takes 8 + 40 = 48 bytes of
            // the RIFF size.
            file.id ("RIFF").u32 (4 + 48 + 8 + dataBytes).id ("WAVE").id ("fmt ").u32 (40).u16 (0xfffe).u16 (1).u32 (48000).u32 (48000 * 4)
                .u16 (4).u16 (32).u16 (22).u16 (c.bits).u32 (4).raw (pcmGuid, 16);
            file.id ("data").u32 (dataBytes).raw (data.out.getData(), dataBytes);
        }
        else
        {
            file.id ("RIFF").u32 (4 + 24 + 8 + dataBytes).id ("WAVE");
            wavFormat (file, 1, 1, c.container, c.bits);
            file.id ("data").u32 (dataBytes).raw (data.out.getData(), dataBytes);
        }

        InputReport report;
        auto reader = openBytes (file.block(), report);
        ASSERT_NE (reader, nullptr) << c.name << ": " << report.error;
        ASSERT_EQ (reader->lengthInSamples, 5) << c.name;
        // The data chunk holds exactly what it claims, so no differing frame count may be
        // reported.
        EXPECT_EQ (report.claimedFrames, -1) << c.name;
        juce::AudioBuffer<float> got (1, 5);
        ASSERT_TRUE (reader->read (&got, 0, 5, 0, true, false)) << c.name;
        // Full scale is 2^(bits-1) whatever the container: -4 in 12 bits must read as -4 / 2048,
        // in 2 bytes of either byte order.
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ (got.getSample (0, i), (float) values[i] / (float) (1 << (c.bits - 1))) << c.name << " sample " << i;
    }
}

// Each refusal must name the format or channel count the file really states, leave no output and
// exit with 1.
TEST_F (RenderTest, SampleFormatsItCannotDecodeAreRefusedAndChannelCountsAreTrue)
{
    // Gives a zero-filled block, so the samples are silence; these files are refused for their
    // format, not their content.
    const auto ramp = [] (int bytes) { return juce::MemoryBlock ((size_t) bytes, true); };
    // The frame size is passed in and not derived, so a case can state one that wavFormat would
    // never compute, such as two 4-bit channels packed into 1 byte.
    const auto pcmWav = [&] (int tag, int channels, int container, int bits, int blockAlign) {
        return wav ([&] (Bytes& b) {
            b.id ("fmt ").u32 (16).u16 (tag).u16 (channels).u32 (48000).u32 (48000u * (juce::uint32) blockAlign).u16 (blockAlign).u16 (bits);
            // Frames above 1000 bytes are written once and not 480 times; at 65535 bytes a frame,
            // 480 would make a file of about 31 MB.
            const auto data = ramp (blockAlign * (blockAlign > 1000 ? 1 : 480));
            b.id ("data").u32 ((juce::uint32) data.getSize()).raw (data.getData(), data.getSize());
            juce::ignoreUnused (container);
        });
    };
    // The count 65534 would read as -2 in a signed 16-bit field, so the message shows whether it
    // was taken as unsigned. Ten such frames would need far more than the 40 bytes present, yet
    // the channel count is the error expected.
    const auto aiffChannels = [] (int channels) {
        Bytes b;
        b.big = true;
        b.id ("FORM").u32 (0).id ("AIFF").id ("COMM").u32 (18).u16 (channels).u32 (10).u16 (16).raw (aiffRate48k, 10);
        b.id ("SSND").u32 (8 + 40).u32 (0).u32 (0).zeros (40);
        return b.block();
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* message;
    };
    const Case cases[] = {
        { "float8.wav", pcmWav (3, 1, 1, 8, 1), "float8.wav: unsupported sample format (8-bit float)" },
        { "float24.wav", pcmWav (3, 1, 3, 24, 3), "float24.wav: unsupported sample format (24-bit float)" },
        { "float64.wav", pcmWav (3, 1, 8, 64, 8), "float64.wav: unsupported sample format (64-bit float)" },
        { "packed4.wav", pcmWav (1, 2, 0, 4, 1), "packed4.wav: unsupported sample format (4-bit PCM, 1-byte frames of 2 channels)" },
        { "adpcm.wav", pcmWav (2, 1, 0, 4, 256), "adpcm.wav: unsupported sample format (WAV format tag 0x0002)" },
        { "many.wav", pcmWav (1, 65535, 1, 8, 65535), "many.wav: has 65535 channels; only mono and stereo can be rendered" },
        { "many.aiff", aiffChannels (65534), "many.aiff: has 65534 channels; only mono and stereo can be rendered" },
        { "ulaw.aifc", [] {
              Bytes b;
              b.big = true;
              // An AIFF-C COMM chunk is 24 bytes here: the usual 18, the four-letter compression
              // type and two zero bytes for an empty name.
              b.id ("FORM").u32 (0).id ("AIFC").id ("COMM").u32 (24).u16 (1).u32 (10).u16 (16).raw (aiffRate48k, 10).id ("ulaw").u16 (0);
              b.id ("SSND").u32 (8 + 10).u32 (0).u32 (0).zeros (10);
              return b.block();
          }(),
          "ulaw.aifc: unsupported sample format (AIFF-C compression 'ulaw')" },
    };
    for (const auto& c : cases)
    {
        const auto in = dir.getChildFile (c.name);
        ASSERT_TRUE (in.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto r = runRenderer ({ in.getFullPathName(), "-o", path ("out.wav"), "-q" });
        EXPECT_EQ (r.exitCode, 1) << c.name << "\n" << r.err;
        // Unlike the damaged chunk cases, the whole line must match, so each message above is
        // complete.
        EXPECT_EQ (r.firstErrorLine(), "corvane-render: error: " + dir.getFullPathName() + "/" + c.message) << r.err;
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    }

    // 12-bit audio renders whole, with no warning about its length.
    const auto twelve = dir.getChildFile ("twelve.wav");
    const auto bytes = wav ([] (Bytes& b) {
        wavFormat (b, 1, 1, 2, 12);
        rampData (b, 48000);
    });
    ASSERT_TRUE (twelve.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto r = runRenderer ({ twelve.getFullPathName(), "-o", path ("out.wav"), "--tail", "0", "-q" });
    EXPECT_EQ (r.exitCode, 0) << r.err;
    // Even with -q a warning would appear here, as the damaged chunk cases show, so an empty text
    // means there was none.
    EXPECT_EQ (r.err, "");
    EXPECT_EQ (readBack (dir.getChildFile ("out.wav")).buffer.getNumSamples(), 48000);
}
} // namespace corvane
