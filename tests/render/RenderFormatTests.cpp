// FLAC, Ogg Vorbis and MP3 beside WAV and AIFF: read by content, written by extension, lossless
// where the format is, with the input's tags carried over.

#include "render/RenderFixture.h"

#include "tools/render/AudioInput.h"

#include <algorithm>

namespace corvane
{
using namespace test;

namespace
{
// Tags in name order: formats keep them in orders of their own.
AudioTags tagsOf (const juce::File& f)
{
    // The reader that openCheckedReader returns is dropped; the tags come back through the report
    // it fills in. Sorting them by name lets a caller compare the result with sessionTags by plain
    // equality.
    InputReport report;
    openCheckedReader (f, report);
    auto tags = report.tags;
    std::sort (tags.begin(), tags.end());
    return tags;
}

// The comments sox reads from a file: an independent reader of FLAC and Ogg tags.
juce::String soxComments (const juce::File& f)
{
    juce::ChildProcess sox;
    // With -a, soxi prints just the comments, one NAME=value per line. If it can't start, the text
    // returned in their place turns up in the caller's failed comparison and so explains itself.
    if (! sox.start (juce::StringArray { "soxi", "-a", f.getFullPathName() }))
        return "(soxi did not start)";
    // The lines are sorted, with case counting, because a file may keep its comments in another
    // order. Trimming the end first stops a final newline from adding an empty line that would
    // sort to the top.
    juce::StringArray lines;
    lines.addLines (sox.readAllProcessOutput().trimEnd());
    lines.sort (false);
    return lines.joinIntoString ("\n");
}

// The entries must stay in name order, since tagsOf sorts what it reads before the two are
// compared. The two accented letters take two bytes each in UTF-8, so a step that mangles the
// encoding shows up as a changed COMMENT.
const AudioTags sessionTags { { "ARTIST", "Mira Oduya" }, { "COMMENT", juce::String (juce::CharPointer_UTF8 ("room mic, \xc3\xa4 \xc3\xb6")) }, { "TITLE", "Take 7" } };
// The same three tags as soxComments returns them: sorted, joined by newlines and with none at the
// end. Change this together with sessionTags.
const juce::String sessionComments = juce::CharPointer_UTF8 ("ARTIST=Mira Oduya\nCOMMENT=room mic, \xc3\xa4 \xc3\xb6\nTITLE=Take 7");
} // namespace

TEST_F (RenderTest, FlacRenderEqualsTheWavRenderSampleForSample)
{
    // Both renders of a pass get the same input and the same --bits, so the container chosen by
    // the extension is the one thing that differs between them. Any unequal sample therefore comes
    // from writing or reading FLAC.
    for (const int bits : { 16, 24 })
        for (const int channels : { 1, 2 })
        {
            const auto in = voice ("in.wav", channels, 44100.0, bits, 0.6).getFullPathName();
            const auto bitsArg = juce::String (bits);
            auto r = runRenderer ({ in, "-o", path ("out.wav"), "--bits", bitsArg, "-q" });
            ASSERT_EQ (r.exitCode, 0) << r.err;
            r = runRenderer ({ in, "-o", path ("out.flac"), "--bits", bitsArg, "-q" });
            ASSERT_EQ (r.exitCode, 0) << r.err;

            const auto wav = readBack (dir.getChildFile ("out.wav"));
            const auto flac = readBack (dir.getChildFile ("out.flac"));
            EXPECT_EQ (flac.bits, bits);
            // Channels and length are fatal checks because the loop below indexes the FLAC buffer
            // with limits taken from the channel count and the WAV; a shorter buffer would be read
            // past its end.
            ASSERT_EQ (flac.buffer.getNumChannels(), channels);
            ASSERT_EQ (flac.buffer.getNumSamples(), wav.buffer.getNumSamples());
            // Counting the mismatches gives one failure with a total, where an expectation per
            // sample could print thousands. The comparison is exact on purpose: a lossless format
            // leaves no room for a tolerance.
            int differing = 0;
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < wav.buffer.getNumSamples(); ++i)
                    differing += wav.buffer.getSample (ch, i) != flac.buffer.getSample (ch, i) ? 1 : 0;
            EXPECT_EQ (differing, 0) << bits << "-bit, " << channels << " channels";
        }
}

TEST_F (RenderTest, ReadsFlacOggAndMp3ByContent)
{
    // Half a second at 44100 Hz is 22050 samples, the least length that the table below accepts.
    const auto source = VoiceSynth::generate (44100.0, 0.5, 2);
    juce::String error;
    ASSERT_TRUE (writeAudioFile (dir.getChildFile ("a.flac"), source, 44100.0, 24, error)) << error;
    ASSERT_TRUE (writeAudioFile (dir.getChildFile ("a.ogg"), source, 44100.0, 32, error)) << error;
    // Named for another format: the content decides.
    ASSERT_TRUE (dir.getChildFile ("a.flac").moveFileTo (dir.getChildFile ("flac-inside.wav")));
    ASSERT_TRUE (dir.getChildFile ("a.ogg").moveFileTo (dir.getChildFile ("ogg-inside.aiff")));
    // The MP3 is a fixture from the source tree, so it is copied where the generated files are
    // moved; moving it would take it away from later runs.
    ASSERT_TRUE (juce::File (CORVANE_RENDER_FIXTURES "/phrase.mp3").copyFileTo (dir.getChildFile ("mp3-inside.dat")));

    struct Case
    {
        const char* name;
        int channels;
        int minLength, maxLength; // MP3 and Vorbis add their codec's delay and padding
        int bits;                 // of the output with the input's depth
    };
    // FLAC must give back exactly 22050 samples, while the lossy formats get an upper bound: 22050
    // + 2048 = 24098 for Ogg, and 22050 + 2304 + 529 = 24883 for MP3. FLAC passes on its stored
    // depth of 24; Vorbis and MP3 have no integer depth of their own and come out as 32.
    const Case cases[] = {
        { "flac-inside.wav", 2, 22050, 22050, 24 },
        { "ogg-inside.aiff", 2, 22050, 22050 + 2048, 32 },
        { "mp3-inside.dat", 1, 22050, 22050 + 2 * 1152 + 529, 32 },
    };
    for (const auto& c : cases)
    {
        // With --tail 0 nothing is rendered past the end of the input, so the output's length
        // shows how many samples were decoded.
        const auto r = runRenderer ({ path (c.name), "-o", path ("out.wav"), "--tail", "0", "-q" });
        // This has to be fatal: out.wav is shared by the cases, and after a failed run the checks
        // below could read the file of the case before.
        ASSERT_EQ (r.exitCode, 0) << c.name << "\n" << r.err;
        // A name that disagrees with the content is not worth a warning, so standard error stays
        // empty.
        EXPECT_EQ (r.err, "") << c.name;
        const auto out = readBack (dir.getChildFile ("out.wav"));
        EXPECT_EQ (out.buffer.getNumChannels(), c.channels) << c.name;
        EXPECT_GE (out.buffer.getNumSamples(), c.minLength) << c.name;
        EXPECT_LE (out.buffer.getNumSamples(), c.maxLength) << c.name;
        EXPECT_EQ (out.bits, c.bits) << c.name;
        // Right length and depth could still hold silence; a peak above 0.05 shows that real audio
        // was decoded.
        EXPECT_GT (out.buffer.getMagnitude (0, out.buffer.getNumSamples()), 0.05f) << c.name;
    }
}

TEST_F (RenderTest, OggOutputFollowsQualityAndTagsTravelBetweenFormats)
{
    const auto source = VoiceSynth::generate (48000.0, 2.0, 2);
    juce::String error;
    const auto taggedWav = dir.getChildFile ("tagged.wav");
    ASSERT_TRUE (writeAudioFile (taggedWav, source, 48000.0, 24, error, sessionTags)) << error;
    // Checks the starting point first: if the writer or the reader lost a tag here, the failures
    // along the chain below would point at the wrong step.
    EXPECT_EQ (tagsOf (taggedWav), sessionTags);

    // WAV LIST INFO -> FLAC comments -> Ogg comments -> WAV LIST INFO.
    auto r = runRenderer ({ taggedWav.getFullPathName(), "-o", path ("a.flac"), "-q" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (soxComments (dir.getChildFile ("a.flac")), sessionComments);
    // Each step renders the file the step before wrote, so a tag lost on the way stays lost, and
    // the first failing check names the conversion that dropped it.
    r = runRenderer ({ path ("a.flac"), "-o", path ("b.ogg"), "-q" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (soxComments (dir.getChildFile ("b.ogg")), sessionComments);
    r = runRenderer ({ path ("b.ogg"), "-o", path ("c.wav"), "-q" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (tagsOf (dir.getChildFile ("c.wav")), sessionTags);
    // The summary names the Ogg quality, not a bit depth.
    r = runRenderer ({ taggedWav.getFullPathName(), "-o", path ("q.ogg"), "--quality", "3" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_TRUE (r.out.contains ("48000 Hz, stereo, Ogg Vorbis quality 3")) << r.out;

    // A higher quality spends more bytes; each reads back whole.
    juce::int64 previous = 0;
    for (const auto* quality : { "0", "5", "10" })
    {
        const auto out = dir.getChildFile (juce::String ("q") + quality + ".ogg");
        r = runRenderer ({ taggedWav.getFullPathName(), "-o", out.getFullPathName(), "--quality", quality, "--tail", "0", "-q" });
        ASSERT_EQ (r.exitCode, 0) << r.err;
        EXPECT_GT (out.getSize(), previous) << quality;
        previous = out.getSize();
        const auto back = readBack (out);
        EXPECT_EQ (back.buffer.getNumChannels(), 2);
        // 2.0 s at 48000 Hz is 96000 samples. The length must be exact at every quality tried,
        // with no codec padding left at the end.
        EXPECT_EQ (back.buffer.getNumSamples(), 96000);
    }
    // One past the highest quality rendered above, and float samples for FLAC, which stores
    // integers. Both are mistakes in the command line, hence status 2 and not the 1 of a file that
    // failed.
    EXPECT_EQ (runRenderer ({ taggedWav.getFullPathName(), "-o", path ("x.ogg"), "--quality", "11" }).exitCode, 2);
    EXPECT_EQ (runRenderer ({ taggedWav.getFullPathName(), "-o", path ("x.flac"), "--bits", "32f" }).exitCode, 2);
}

TEST_F (RenderTest, DamagedCompressedInputsFailOrRenderWhatTheyHold)
{
    const auto source = VoiceSynth::generate (48000.0, 5.0, 1);
    juce::String error;
    ASSERT_TRUE (writeAudioFile (dir.getChildFile ("whole.flac"), source, 48000.0, 16, error)) << error;
    ASSERT_TRUE (writeAudioFile (dir.getChildFile ("whole.ogg"), source, 48000.0, 32, error)) << error;
    juce::MemoryBlock flac, ogg;
    ASSERT_TRUE (dir.getChildFile ("whole.flac").loadFileAsData (flac));
    ASSERT_TRUE (dir.getChildFile ("whole.ogg").loadFileAsData (ogg));

    // Stores the bytes under the given name and returns the full path for the command line. It
    // uses EXPECT because a fatal gtest assertion returns without a value, which a lambda
    // returning a string cannot do.
    const auto write = [this] (const char* name, const void* data, size_t size) {
        EXPECT_TRUE (dir.getChildFile (name).replaceWithData (data, size));
        return path (name);
    };
    // STREAMINFO claiming 2^36 - 1 samples over the real data.
    juce::MemoryBlock huge (flac);
    // Skips the 4-byte "fLaC" marker and the 4-byte block header, so info points at the body of
    // STREAMINFO, which FLAC requires to be the first metadata block.
    auto* info = static_cast<unsigned char*> (huge.getData()) + 8;
    // The 36-bit sample count begins in the low half of byte 13 and fills bytes 14 to 17. OR
    // leaves the high half alone, which holds part of the bit depth. The result, 68719476735
    // samples at 48000 Hz, is the 1431655.77 s expected below.
    info[13] |= 0x0f;
    std::memset (info + 14, 0xff, 4);
    const auto hugeFlac = write ("huge.flac", huge.getData(), huge.getSize());
    const auto cutFlac = write ("cut.flac", flac.getData(), flac.getSize() / 2);
    const auto cutOgg = write ("cut.ogg", ogg.getData(), ogg.getSize() / 2);
    // A chained Ogg stream whose second section is stereo.
    ASSERT_TRUE (writeAudioFile (dir.getChildFile ("stereo.ogg"), VoiceSynth::generate (48000.0, 1.0, 2), 48000.0, 32, error)) << error;
    juce::MemoryBlock chained;
    ASSERT_TRUE (dir.getChildFile ("stereo.ogg").loadFileAsData (chained));
    // Inserting at position 0 puts the mono stream in front of the stereo one, so the channel
    // count changes from 1 to 2 partway through the file.
    chained.insert (ogg.getData(), ogg.getSize(), 0);
    const auto chainedOgg = write ("chained.ogg", chained.getData(), chained.getSize());
    // The sizes are given by hand because the literals contain zero bytes that would end a C
    // string: 8 + 21 = 29 here and 6 + 21 = 27 below. The FLAC header announces a block of 0x22 =
    // 34 bytes, but 21 follow.
    const auto junkFlac = write ("junk.flac", "fLaC\0\0\0\x22garbagegarbagegarbage", 29);
    const auto junkOgg = write ("junk.ogg", "OggS\0\x02garbagegarbagegarbage", 27);

    struct Case
    {
        juce::String in;
        int exitCode;
        const char* firstLine;
    };
    // Half the bytes of cut.flac need not be half its time, as compression varies along the file,
    // so the expected text stops at "2." and leaves the decimals open.
    const Case cases[] = {
        { hugeFlac, 0, "huge.flac: header claims 1431655.77 s, file holds 5.00 s; rendering what is there" },
        { cutFlac, 0, "cut.flac: header claims 5.00 s, file holds 2." },
        { cutOgg, 0, "" }, // the Vorbis library finds the last whole page itself
        { junkFlac, 1, "junk.flac: not a readable FLAC file" },
        { junkOgg, 1, "junk.ogg: not a readable Ogg Vorbis file" },
        { chainedOgg, 1, "chained.ogg: unsupported Ogg Vorbis stream (its chained sections change the channel count or the rate)" },
    };
    for (const auto& c : cases)
    {
        RunSettings settings;
        // A renderer that believed huge.flac's header would go on for over 16 days of audio; the
        // time limit is there so that such a run fails.
        settings.timeoutMs = 20000;
        const auto r = runRenderer ({ c.in, "-o", path ("out.wav"), "--tail", "0", "-q" }, settings);
        EXPECT_EQ (r.exitCode, c.exitCode) << c.in << "\n" << r.err;
        // An empty firstLine is contained in any text, so the cut.ogg case rests on its exit
        // status.
        EXPECT_TRUE (r.firstErrorLine().contains (c.firstLine)) << r.err;
    }
}
} // namespace corvane
