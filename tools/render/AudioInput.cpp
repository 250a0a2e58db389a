/*
 * Opens WAV, AIFF, FLAC, Ogg Vorbis and MP3 input by its first bytes and returns a reader whose
 * length is what the stream really holds. WAV and AIFF chunks are walked and checked here; the
 * framework's reader then gets a freshly built header spliced in front of the original samples.
 * The compressed formats are decoded or scanned once in full to count their frames and are then
 * rewound for reading. InputReport carries the error, warnings, tags, channel count and any larger
 * length the file claimed. Tags are kept under Vorbis-comment names and can be turned back into
 * RIFF INFO ids.
 */
#include "tools/render/AudioInput.h"

#include "plugin/Utf8.h"
#include "tools/render/OutputFiles.h"

#include <cstring>

#if JUCE_USE_FLAC
 #include <FLAC/stream_decoder.h>
#endif
#if JUCE_USE_OGGVORBIS
 #include <vorbis/vorbisfile.h>
#endif
#if CORVANE_HAS_MPG123
 #include <mpg123.h>
#endif

namespace corvane
{
namespace
{
using juce::int64;
using juce::uint16;
using juce::uint32;
using juce::uint64;

// Tag values longer than this are left out: a tag is a title or a comment, not a payload.
constexpr uint32 maxTagBytes = 16384;
// addTag drops whatever comes after this many tags, so a file cannot grow the list without bound.
constexpr size_t maxTags = 256;

// True only when all the bytes arrived; a short read at the end of the file counts as failure. On
// success the stream stands right behind them, which readInfoTags relies on.
bool readAt (juce::InputStream& in, int64 position, void* dest, int bytes)
{
    return in.setPosition (position) && in.read (dest, bytes) == bytes;
}

uint32 le32 (const unsigned char* p) { return juce::ByteOrder::littleEndianInt (p); }
uint16 le16 (const unsigned char* p) { return juce::ByteOrder::littleEndianShort (p); }
uint32 be32 (const unsigned char* p) { return juce::ByteOrder::bigEndianInt (p); }
uint16 be16 (const unsigned char* p) { return juce::ByteOrder::bigEndianShort (p); }

// Makes an id printable for messages: the bytes 'f', 'm', 't', 0 become 'fmt?', quotes included.
juce::String chunkName (const unsigned char* id)
{
    juce::String s;
    for (int i = 0; i < 4; ++i)
        s << ((id[i] >= 0x20 && id[i] < 0x7f) ? juce::String::charToString ((juce::juce_wchar) id[i]) : juce::String ("?"));
    return "'" + s + "'";
}

// Four printable ASCII characters, the space included, as in "fmt ". The walkers take anything
// else as a sign that they are no longer at a chunk boundary.
bool isChunkId (const unsigned char* id)
{
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] >= 0x7f)
            return false;
    return true;
}

// RIFF INFO ids and the Vorbis-comment names that mean the same.
struct TagName
{
    const char* info;
    const char* vorbis;
};
// Used in both directions: vorbisNameForInfo reads it from left to right, tagsAsWavInfo from right
// to left. Each name appears once per column, so the two lookups undo each other.
constexpr TagName tagNames[] = {
    { "INAM", "TITLE" },     { "IART", "ARTIST" }, { "IPRD", "ALBUM" },   { "ICMT", "COMMENT" },         { "ICRD", "DATE" },
    { "IGNR", "GENRE" },     { "ITRK", "TRACKNUMBER" }, { "ICOP", "COPYRIGHT" }, { "IENG", "ENGINEER" }, { "ISRC", "SOURCE" },
    { "ISBJ", "SUBJECT" },   { "IKEY", "KEYWORDS" },    { "ILNG", "LANGUAGE" },  { "IMUS", "COMPOSER" },  { "IPUB", "PUBLISHER" },
};

// The encoder's name describes the file it is in, never the one made from it.
bool isEncoderTag (const juce::String& name) { return name.equalsIgnoreCase ("ENCODER") || name == "ISFT"; }

juce::String vorbisNameForInfo (const juce::String& info)
{
    for (const auto& t : tagNames)
        if (info == t.info)
            return t.vorbis;
    // An id outside the table keeps its own name; tagsAsWavInfo recognises such names by their
    // form and writes them back.
    return info;
}

// The tag readers all end here, so these conditions hold for each format. Repeated names are kept,
// in file order.
void addTag (AudioTags& tags, const juce::String& name, const juce::String& value)
{
    if (name.isNotEmpty() && value.isNotEmpty() && ! isEncoderTag (name) && tags.size() < maxTags)
        tags.emplace_back (name, value);
}

// Text up to its first NUL: UTF-8 where it is valid, else Latin-1 (older RIFF INFO writers), so
// that no malformed sequence reaches the framework's string code.
juce::String textFrom (const char* bytes, size_t size)
{
    size_t n = 0;
    while (n < size && bytes[n] != 0)
        ++n;
    juce::String text;
    // In Latin-1 each byte is its own code point, so the fallback needs no table: byte 0xE9
    // becomes U+00E9.
    if (! stringFromUtf8 (bytes, n, text))
        for (size_t i = 0; i < n; ++i)
            text += juce::String::charToString ((juce::juce_wchar) (unsigned char) bytes[i]);
    return text.trim();
}

// A comment entry "NAME=value".
void addEntry (AudioTags& tags, const char* bytes, size_t size)
{
    // Splits at the first "=": "title=Take=2" gives TITLE with the value "Take=2". An entry
    // without "=" has an empty value, which addTag drops.
    const auto text = textFrom (bytes, size);
    addTag (tags, text.upToFirstOccurrenceOf ("=", false, false).toUpperCase(), text.fromFirstOccurrenceOf ("=", false, false));
}

// A header in front of a stretch of the source: the framework's reader sees a plain file with
// nothing but the format and the samples.
class SplicedStream : public juce::InputStream
{
public:
    // Takes over the source and shows header followed by the given number of source bytes from
    // start. Both the start and the length are in source bytes, independent of the header's size.
    SplicedStream (std::unique_ptr<juce::InputStream> s, juce::MemoryBlock h, int64 start, int64 bytes)
        : source (std::move (s)), header (std::move (h)), dataStart (start), dataBytes (bytes)
    {
    }

    int64 getTotalLength() override { return (int64) header.getSize() + dataBytes; }
    bool isExhausted() override { return position >= getTotalLength(); }
    int64 getPosition() override { return position; }
    bool setPosition (int64 p) override
    {
        // A position outside the stream is clamped. The source itself is not moved until read
        // needs it.
        position = juce::jlimit ((int64) 0, getTotalLength(), p);
        return true;
    }

    // One call can cross from the header into the source. With a 44-byte header, 100 bytes from
    // position 0 are 44 header bytes and then 56 source bytes from dataStart.
    int read (void* dest, int bytes) override
    {
        auto* out = static_cast<char*> (dest);
        int done = 0;
        const auto headerSize = (int64) header.getSize();
        while (done < bytes && position < getTotalLength())
        {
            if (position < headerSize)
            {
                const auto n = (int) juce::jmin ((int64) (bytes - done), headerSize - position);
                std::memcpy (out + done, static_cast<const char*> (header.getData()) + position, (size_t) n);
                done += n;
                position += n;
                continue;
            }
            const auto n = (int) juce::jmin ((int64) (bytes - done), getTotalLength() - position);
            // Position 50 behind a 44-byte header is source byte dataStart + 6. The source is
            // sought on each pass, so its own position need not be preserved between calls.
            if (! source->setPosition (dataStart + position - headerSize))
                break;
            const auto got = source->read (out + done, n);
            // A source that ends early or fails stops the loop, and the caller gets the smaller
            // count.
            if (got <= 0)
                break;
            done += got;
            position += got;
        }
        return done;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    juce::MemoryBlock header;
    int64 dataStart = 0, dataBytes = 0, position = 0;
};

// The sample layout a WAV or AIFF header describes, as the framework's readers take it.
struct SampleLayout
{
    int channels = 0;
    int containerBytes = 0; // 1 to 4; valid bits sit at the top of the container
    bool isFloat = false;
    bool littleEndian = true;
    // Bytes per frame. It is 0 if either factor is 0, which openChunked refuses before it divides
    // by it.
    int64 blockAlign() const { return (int64) channels * containerBytes; }
};

// What a walk has learned. Until an audio chunk is met dataStart is -1; dataClaimed is then the
// size the file states and dataPresent the part that is really there.
struct Walk
{
    bool sawFormat = false;
    SampleLayout layout;
    uint32 sampleRate = 0;        // WAV
    unsigned char aiffRate[10] {}; // AIFF's 80-bit rate, passed on as it is
    int64 aiffFrames = -1;
    int64 dataStart = -1, dataClaimed = 0, dataPresent = 0;
    // An unsupported sample format is kept apart from damage: the walk goes on, and openChunked
    // can report a channel count over the limit first.
    juce::String formatError;
};

juce::String damaged (const unsigned char* id, const juce::String& what) { return "damaged " + chunkName (id) + " chunk (" + what + ")"; }

// left can be negative where a chunk begins near the end; the message then says 0.
juce::String claims (uint64 size, int64 left)
{
    return "claims " + juce::String ((juce::int64) size) + " bytes, the file holds " + juce::String (juce::jmax ((int64) 0, left)) + " after it";
}

// Checks what the entries of a metadata chunk need against its size; empty when sound.
juce::String checkWavChunk (juce::InputStream& in, const unsigned char* id, int64 payload, uint32 size)
{
    // Chunk types not named here pass unchecked. The counts are widened to 64 bits before they are
    // multiplied, so a huge one cannot wrap round and appear to fit.
    unsigned char b[40] {};
    auto is = [id] (const char* name) { return std::memcmp (id, name, 4) == 0; };
    if (is ("smpl"))
    {
        if (size < 36 || ! readAt (in, payload, b, 36))
            return damaged (id, "shorter than its fixed fields");
        const auto loops = (uint64) le32 (b + 28);
        // 36 fixed bytes and 24 per loop: a 60-byte chunk has room for one loop, and a claim of
        // two would need 84.
        if (36 + loops * 24 > size)
            return damaged (id, "claims " + juce::String ((juce::int64) loops) + " loops, room for " + juce::String ((size - 36) / 24));
    }
    else if (is ("cue "))
    {
        if (size < 4 || ! readAt (in, payload, b, 4))
            return damaged (id, "shorter than its fixed fields");
        const auto points = (uint64) le32 (b);
        // A 4-byte count and 24 bytes per point, so 52 bytes hold two points.
        if (4 + points * 24 > size)
            return damaged (id, "claims " + juce::String ((juce::int64) points) + " cue points, room for " + juce::String ((size - 4) / 24));
    }
    else if (is ("LIST"))
    {
        if (size < 4)
            return damaged (id, "shorter than its type");
        for (int64 pos = payload + 4, end = payload + size; pos < end;)
        {
            if (end - pos < 8 || ! readAt (in, pos, b, 8))
                return damaged (id, "ends inside an entry");
            const auto sub = (int64) le32 (b + 4);
            // Checked before pos moves, so the walk cannot leave the chunk. The one exception is
            // the pad byte of an odd last entry, which may be absent: pos then passes end by one
            // and the loop stops.
            if (sub > end - pos - 8)
                return damaged (id, "entry " + chunkName (b) + " claims " + juce::String (sub) + " bytes, " + juce::String (end - pos - 8) + " left");
            pos += 8 + sub + (sub & 1);
        }
    }
    else if (is ("inst"))
    {
        if (size < 7)
            return damaged (id, "shorter than its fixed fields");
    }
    else if (is ("ds64"))
    {
        if (size < 28 || ! readAt (in, payload, b, 28))
            return damaged (id, "shorter than its fixed fields");
        // The 28 fixed bytes are three 64-bit values and this count of 12-byte table entries.
        const auto entries = (uint64) le32 (b + 24);
        if (28 + entries * 12 > size)
            return damaged (id, "claims " + juce::String ((juce::int64) entries) + " table entries, room for " + juce::String ((size - 28) / 12));
    }
    return {};
}

// Reads a LIST chunk of type INFO and ignores other types. walkWav calls it after checkWavChunk
// has accepted the entry sizes.
void readInfoTags (juce::InputStream& in, int64 payload, uint32 size, AudioTags& tags)
{
    unsigned char b[8] {};
    if (size < 4 || ! readAt (in, payload, b, 4) || std::memcmp (b, "INFO", 4) != 0)
        return;
    // One buffer for all entries; the size test below keeps a longer value from being read into
    // it.
    juce::HeapBlock<char> text (maxTagBytes);
    for (int64 pos = payload + 4, end = payload + size; end - pos >= 8 && readAt (in, pos, b, 8);)
    {
        const auto sub = le32 (b + 4);
        if ((int64) sub > end - pos - 8)
            break;
        // The value follows the 8 bytes readAt has just read, so no further seek is needed. An
        // oversized value or an unprintable id is passed over and the walk goes on.
        if (sub <= maxTagBytes && isChunkId (b) && in.read (text.get(), (int) sub) == (int) sub)
            addTag (tags, vorbisNameForInfo (juce::String::fromUTF8 (reinterpret_cast<const char*> (b), 4)), textFrom (text.get(), sub));
        pos += 8 + sub + (sub & 1);
    }
}

// "fmt ": the format tag and the container size decide what the samples are.
juce::String readWavFormat (juce::InputStream& in, int64 payload, uint32 size, Walk& w, InputReport& report)
{
    unsigned char b[40] {};
    // Reads 40 bytes at most; with a 16-byte chunk the rest of b stays zero.
    if (size < 16 || ! readAt (in, payload, b, (int) juce::jmin ((uint32) 40, size)))
        return "damaged 'fmt ' chunk (shorter than its fixed fields)";
    auto tag = le16 (b);
    const int channels = le16 (b + 2);
    w.sampleRate = le32 (b + 4);
    const int blockAlign = le16 (b + 12);
    int validBits = le16 (b + 14);
    // Stored before the format is judged, so that openChunked can name the channel count even for
    // a format it cannot read.
    report.numChannels = channels;
    w.sawFormat = true;

    // In the extensible format the real tag is the first two bytes of a 16-byte id at offset 24.
    // It is accepted only if the other 14 bytes match; any other id becomes 0xffff, which ends as
    // an unsupported format.
    if (tag == 0xfffe)
    {
        static constexpr unsigned char guidTail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        if (size < 40)
            return "damaged 'fmt ' chunk (an extensible format shorter than 40 bytes)";
        // Here the fixed field gives the container's bits and this one the valid bits: 24-bit
        // samples in 32-bit containers come out as 24. A 0 leaves the fixed field's value.
        if (le16 (b + 18) != 0)
            validBits = le16 (b + 18);
        tag = std::memcmp (b + 26, guidTail, sizeof (guidTail)) == 0 ? le16 (b + 24) : 0xffff;
    }

    // Has to come before the division by channels below.
    if (channels == 0)
        return "has 0 channels";
    const bool isFloat = tag == 3;
    // Bytes per sample: 6-byte stereo frames give 3. A frame that does not divide evenly gives 0,
    // which neither test below accepts.
    const int container = blockAlign % channels == 0 ? blockAlign / channels : 0;
    // 20-bit samples in 3 bytes pass, since 20 <= 24, while 24 bits in 2 bytes do not.
    const bool pcmOk = tag == 1 && validBits >= 1 && container >= 1 && container <= 4 && validBits <= container * 8;
    const bool floatOk = isFloat && container == 4 && validBits == 32;
    if (! pcmOk && ! floatOk)
    {
        w.formatError = "unsupported sample format (";
        if (tag == 1)
            w.formatError << validBits << "-bit PCM, " << blockAlign << "-byte frames of " << channels << " channel" << (channels == 1 ? "" : "s") << ")";
        else if (isFloat)
            w.formatError << validBits << "-bit float)";
        else
            w.formatError << "WAV format tag 0x" << juce::String::toHexString ((int) tag).paddedLeft ('0', 4) << ")";
    }
    w.layout = { channels, container, isFloat, true };
    return {};
}

// Walks a RIFF or RF64 file. Returns an error line, or empty with w filled.
juce::String walkWav (juce::InputStream& in, const unsigned char* head, Walk& w, InputReport& report)
{
    const auto fileSize = in.getTotalLength();
    const bool rf64 = std::memcmp (head, "RF64", 4) == 0;
    const auto riffSize = (int64) le32 (head + 4);
    // A form shorter than the file ends where it says, once its audio has been found.
    const auto formEnd = (riffSize >= 4 && riffSize != 0xffffffff && riffSize + 8 < fileSize) ? riffSize + 8 : fileSize;
    uint64 ds64Data = 0;
    bool dataComplete = false;

    // Byte 12 follows the form's id, size and type. Fewer than 8 bytes at the end cannot hold a
    // chunk header and are ignored.
    for (int64 pos = 12; fileSize - pos >= 8;)
    {
        if (w.dataStart >= 0 && pos >= formEnd)
            break;
        unsigned char h[8] {};
        if (! readAt (in, pos, h, 8))
            return "cannot be read at byte " + juce::String (pos);
        if (! isChunkId (h))
        {
            if (dataComplete)
            {
                report.warnings.add ("unreadable bytes after the audio data at byte " + juce::String (pos) + "; left out");
                break;
            }
            return "damaged chunk layout: no chunk name at byte " + juce::String (pos);
        }
        const auto size32 = le32 (h + 4);
        const auto payload = pos + 8;
        const auto left = fileSize - payload;

        if (std::memcmp (h, "data", 4) == 0)
        {
            if (w.dataStart >= 0)
                break; // a second data chunk: the first is the audio
            // All ones in RF64 refers to the size from ds64. In plain RIFF the same value is taken
            // literally and exceeds what a smaller file holds, so the audio runs to the end.
            const uint64 size = (rf64 && size32 == 0xffffffff) ? ds64Data : size32;
            w.dataStart = payload;
            // A 64-bit size can be anything. Halving the limit leaves room to add the payload
            // position and the pad byte without overflow.
            w.dataClaimed = (int64) juce::jmin (size, (uint64) std::numeric_limits<int64>::max() / 2);
            w.dataPresent = juce::jmin (w.dataClaimed, left);
            dataComplete = w.dataPresent == w.dataClaimed;
            if (! dataComplete)
                break; // a streamed or cut-off file: its audio runs to the end
            // Uses the resolved size, not size32, which may be all ones; hence the continue past
            // the common step below.
            pos = payload + w.dataClaimed + (w.dataClaimed & 1);
            continue;
        }

        juce::String fault;
        // The size is compared with the file before any content is read, so checkWavChunk can take
        // the payload as present.
        if ((int64) size32 > left)
            fault = damaged (h, claims (size32, left));
        else
            fault = checkWavChunk (in, h, payload, size32);

        if (fault.isEmpty())
        {
            if (std::memcmp (h, "fmt ", 4) == 0 && ! w.sawFormat)
            {
                // Without a format the audio cannot be read, wherever the chunk lies.
                if (const auto formatFault = readWavFormat (in, payload, size32, w, report); formatFault.isNotEmpty())
                    return formatFault;
            }
            else if (std::memcmp (h, "ds64", 4) == 0 && pos == 12)
            {
                unsigned char d[16] {};
                readAt (in, payload, d, 16);
                ds64Data = juce::ByteOrder::littleEndianInt64 (d + 8);
            }
            else if (std::memcmp (h, "LIST", 4) == 0)
                readInfoTags (in, payload, size32, report.tags);
        }
        if (fault.isNotEmpty())
        {
            // Both are needed to go on: all the audio the file claims and a format to read it
            // with.
            if (! dataComplete || ! w.sawFormat)
                return fault;
            report.warnings.add (fault + " after the audio data; its metadata is left out");
            break;
        }
        pos = payload + size32 + (size32 & 1);
    }
    return {};
}

// AIFF and AIFF-C: COMM describes the samples, SSND holds them.
juce::String walkAiff (juce::InputStream& in, const unsigned char* head, Walk& w, InputReport& report)
{
    const auto fileSize = in.getTotalLength();
    const bool aifc = std::memcmp (head + 8, "AIFC", 4) == 0;
    const auto formSize = (int64) be32 (head + 4);
    const auto formEnd = (formSize >= 4 && formSize + 8 < fileSize) ? formSize + 8 : fileSize;
    bool dataComplete = false;

    for (int64 pos = 12; fileSize - pos >= 8;)
    {
        if (w.dataStart >= 0 && w.sawFormat && pos >= formEnd)
            break;
        unsigned char h[8] {};
        if (! readAt (in, pos, h, 8))
            return "cannot be read at byte " + juce::String (pos);
        if (! isChunkId (h))
        {
            if (dataComplete && w.sawFormat)
            {
                report.warnings.add ("unreadable bytes after the audio data at byte " + juce::String (pos) + "; left out");
                break;
            }
            return "damaged chunk layout: no chunk name at byte " + juce::String (pos);
        }
        const auto size = (int64) be32 (h + 4);
        const auto payload = pos + 8;
        const auto left = fileSize - payload;
        juce::String fault;

        if (std::memcmp (h, "SSND", 4) == 0 && w.dataStart < 0)
        {
            unsigned char o[8] {};
            if (size < 8 || left < 8 || ! readAt (in, payload, o, 8))
                return damaged (h, "shorter than its fixed fields");
            // The payload starts with a data offset and a block size, 4 bytes each. With a chunk
            // size of 1008, offset 0 gives 1000 bytes of audio from payload + 8, and offset 16
            // gives 984 from payload + 24.
            const auto offset = (int64) be32 (o);
            if (offset > size - 8 || offset > left - 8)
                return damaged (h, "its data offset " + juce::String (offset) + " lies past its end");
            w.dataStart = payload + 8 + offset;
            w.dataClaimed = size - 8 - offset;
            w.dataPresent = juce::jmin (w.dataClaimed, fileSize - w.dataStart);
            dataComplete = w.dataPresent == w.dataClaimed;
            if (! dataComplete)
            {
                if (! w.sawFormat) // the format may only come after the data
                    return damaged (h, claims ((uint64) size, left));
                break;
            }
            pos = payload + size + (size & 1);
            continue;
        }

        if (size > left)
            fault = damaged (h, claims ((uint64) size, left));
        else if (std::memcmp (h, "COMM", 4) == 0 && ! w.sawFormat)
        {
            unsigned char c[22] {};
            // Plain AIFF has 18 bytes here, AIFF-C four more for the compression id. The smaller
            // of 22 and the chunk's size is read, so a short chunk does not draw in the next one.
            if (size < 18 || ! readAt (in, payload, c, (int) juce::jmin ((int64) 22, size)))
                fault = damaged (h, "shorter than its fixed fields");
            else
            {
                w.sawFormat = true;
                const int channels = be16 (c);
                report.numChannels = channels;
                w.aiffFrames = be32 (c + 2);
                // Read as signed: a value with the top bit set turns negative and is refused below
                // as unsupported.
                const int bits = (short) be16 (c + 6);
                std::memcpy (w.aiffRate, c + 8, 10);
                juce::String compression = "NONE";
                if (aifc && size >= 22)
                    compression = chunkName (c + 18).unquoted();

                // "NONE" and "twos" are big-endian integers and "sowt" is the little-endian form,
                // which is why it alone sets littleEndian in the layout.
                const bool pcm = compression == "NONE" || compression == "twos" || compression == "sowt";
                const bool isFloat = compression == "fl32" || compression == "FL32";
                // Rounds up to whole bytes: 12 bits take 2 and 20 bits take 3.
                const int container = (bits + 7) / 8;
                if (channels == 0)
                    return "has 0 channels";
                if (! (pcm && bits >= 1 && bits <= 32) && ! (isFloat && bits == 32))
                {
                    w.formatError = "unsupported sample format (";
                    if (pcm)
                        w.formatError << bits << "-bit PCM)";
                    else
                        w.formatError << "AIFF-C compression '" << compression << "')";
                }
                w.layout = { channels, container, isFloat, compression == "sowt" };
            }
        }
        else if (std::memcmp (h, "MARK", 4) == 0)
        {
            unsigned char m[2] {};
            if (size < 2 || ! readAt (in, payload, m, 2))
                fault = damaged (h, "shorter than its fixed fields");
            else if ((int64) be16 (m) * 8 > size - 2) // each marker: id, position and a name of at least 2 bytes
                fault = damaged (h, "claims " + juce::String (be16 (m)) + " markers, room for " + juce::String ((size - 2) / 8));
        }
        else if (std::memcmp (h, "COMT", 4) == 0)
        {
            unsigned char m[2] {};
            if (size < 2 || ! readAt (in, payload, m, 2))
                fault = damaged (h, "shorter than its fixed fields");
            else if ((int64) be16 (m) * 10 > size - 2)
                fault = damaged (h, "claims " + juce::String (be16 (m)) + " comments, room for " + juce::String ((size - 2) / 10));
        }
        else if (std::memcmp (h, "NAME", 4) == 0 || std::memcmp (h, "AUTH", 4) == 0 || std::memcmp (h, "(c) ", 4) == 0
                 || std::memcmp (h, "ANNO", 4) == 0)
        {
            // A text that is too long is skipped without a fault, since the audio does not depend
            // on it.
            if (size <= (int64) maxTagBytes)
            {
                juce::HeapBlock<char> text ((size_t) size + 1);
                if (readAt (in, payload, text.get(), (int) size))
                {
                    // The second letter tells AUTH from ANNO, which ends up as COMMENT.
                    const char* name = h[0] == 'N' ? "TITLE" : h[0] == 'A' && h[1] == 'U' ? "ARTIST" : h[0] == '(' ? "COPYRIGHT" : "COMMENT";
                    addTag (report.tags, name, textFrom (text.get(), (size_t) size));
                }
            }
        }

        if (fault.isNotEmpty())
        {
            if (! dataComplete || ! w.sawFormat)
                return fault;
            report.warnings.add (fault + " after the audio data; its metadata is left out");
            break;
        }
        pos = payload + size + (size & 1);
    }
    return {};
}

// Builds the smallest header that describes the samples, so the framework's reader never meets the
// original file's other chunks. dataBytes has to be a whole number of frames.
juce::MemoryBlock wavHeader (const Walk& w, int64 dataBytes)
{
    juce::MemoryOutputStream h;
    const auto& l = w.layout;
    // 80 is the size of the RF64 header built here: 12 + 36 + 24 + 8. The RIFF form is kept while
    // data and that header together fit in 32 bits.
    const bool rf64 = dataBytes > 0xffffffffLL - 80;
    h.write (rf64 ? "RF64" : "RIFF", 4);
    // What follows the size field: 4 bytes for WAVE, 24 for fmt, 8 for the data header, then the
    // samples.
    h.writeInt (rf64 ? -1 : (int) (36 + dataBytes));
    h.write ("WAVE", 4);
    if (rf64)
    {
        h.write ("ds64", 4);
        h.writeInt (28);
        h.writeInt64 (72 + dataBytes);
        h.writeInt64 (dataBytes);
        h.writeInt64 (dataBytes / l.blockAlign());
        h.writeInt (0);
    }
    h.write ("fmt ", 4);
    h.writeInt (16);
    h.writeShort (l.isFloat ? 3 : 1);
    h.writeShort ((short) l.channels);
    h.writeInt ((int) w.sampleRate);
    h.writeInt ((int) (w.sampleRate * (uint32) l.blockAlign()));
    h.writeShort ((short) l.blockAlign());
    // Gives the container's width, not the valid bits. Because those sit at the top, 20-bit audio
    // in 3 bytes reads correctly as 24-bit.
    h.writeShort ((short) (l.containerBytes * 8));
    h.write ("data", 4);
    h.writeInt (rf64 ? -1 : (int) dataBytes);
    return h.getMemoryBlock();
}

juce::MemoryBlock aiffHeader (const Walk& w, int64 frames, int64 dataBytes)
{
    juce::MemoryOutputStream h;
    const auto& l = w.layout;
    // AIFF-C is written even for plain AIFF input, because only it has a field that can say float
    // or little-endian.
    const char* compression = l.isFloat ? "fl32" : l.littleEndian ? "sowt" : "NONE";
    h.write ("FORM", 4);
    // 4 bytes for AIFC, 8 + 24 for COMM and 16 for the SSND header with its two zero fields, then
    // the samples.
    h.writeIntBigEndian ((int) (4 + 8 + 24 + 16 + dataBytes));
    h.write ("AIFC", 4);
    h.write ("COMM", 4);
    h.writeIntBigEndian (24);
    h.writeShortBigEndian ((short) l.channels);
    h.writeIntBigEndian ((int) frames);
    h.writeShortBigEndian ((short) (l.containerBytes * 8));
    h.write (w.aiffRate, 10);
    h.write (compression, 4);
    h.writeShort (0); // an empty name, padded
    h.write ("SSND", 4);
    h.writeIntBigEndian ((int) (8 + dataBytes));
    h.writeIntBigEndian (0);
    h.writeIntBigEndian (0);
    return h.getMemoryBlock();
}

// Walks the file, refuses what cannot be read, then opens the spliced stream. The checks run from
// the general to the particular: damage, missing format, channel limit, sample format, missing
// audio. The first to fail supplies the message.
std::unique_ptr<juce::AudioFormatReader> openChunked (std::unique_ptr<juce::InputStream> in, const unsigned char* head, InputReport& report,
                                                      int maxChannels)
{
    const bool aiff = std::memcmp (head, "FORM", 4) == 0;
    report.formatName = aiff ? "AIFF" : "WAV";
    Walk w;
    report.error = aiff ? walkAiff (*in, head, w, report) : walkWav (*in, head, w, report);
    if (report.error.isNotEmpty())
        return nullptr;
    if (! w.sawFormat)
    {
        report.error = aiff ? "no 'COMM' chunk: not a complete AIFF file" : "no 'fmt ' chunk: not a complete WAV file";
        return nullptr;
    }
    // A maxChannels of 0 or less means no limit.
    if (maxChannels > 0 && report.numChannels > maxChannels)
    {
        report.error = "has " + juce::String (report.numChannels) + " channels; only mono and stereo can be rendered";
        return nullptr;
    }
    if (w.formatError.isNotEmpty())
    {
        report.error = w.formatError;
        return nullptr;
    }
    if (w.dataStart < 0)
    {
        report.error = "holds no audio data";
        return nullptr;
    }

    const auto blockAlign = w.layout.blockAlign();
    if (blockAlign <= 0)
    {
        report.error = "unsupported sample format (no frame size)";
        return nullptr;
    }
    // Division drops an incomplete last frame: 1003 bytes of 4-byte frames are 250 frames.
    auto claimed = w.dataClaimed / blockAlign;
    auto frames = w.dataPresent / blockAlign;
    if (aiff)
    {
        // In AIFF the frame count in COMM decides how much of the data is audio; data beyond it is
        // left out.
        claimed = w.aiffFrames;
        frames = juce::jmin (frames, claimed);
        // aiffHeader stores its sizes in 32 bits, so the audio handed on is kept below 2 GB.
        frames = juce::jmin (frames, (int64) 0x7fffffff / blockAlign);
    }
    // Set only when the file promises more than can be read, which lets the caller tell a cut-off
    // file from a whole one.
    if (claimed > frames)
        report.claimedFrames = claimed;

    auto header = aiff ? aiffHeader (w, frames, frames * blockAlign) : wavHeader (w, frames * blockAlign);
    auto spliced = std::make_unique<SplicedStream> (std::move (in), std::move (header), w.dataStart, frames * blockAlign);
    std::unique_ptr<juce::AudioFormatReader> reader;
    // With false the framework does not delete the stream on failure, so spliced keeps it until a
    // reader exists and gives it up further down.
    if (aiff)
        reader.reset (juce::AiffAudioFormat().createReaderFor (spliced.get(), false));
    else
        reader.reset (juce::WavAudioFormat().createReaderFor (spliced.get(), false));
    if (reader == nullptr)
    {
        report.error = "unsupported " + report.formatName + " header (sample rate or layout)";
        return nullptr;
    }
    spliced.release();
    if (reader->lengthInSamples > frames) // never read past what is there
        reader->lengthInSamples = frames;
    return reader;
}

#if JUCE_USE_FLAC
// Counts the samples a FLAC stream decodes to, keeping none of them, and reads its comments.
struct FlacCount
{
    juce::InputStream& in;
    int64 frames = 0;
    bool failed = false;
    AudioTags tags;

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* self)
    {
        auto& c = *static_cast<FlacCount*> (self);
        // Capped at 1 MiB because read takes an int. Giving the decoder less than it asked for is
        // allowed.
        const auto n = c.in.read (buffer, (int) juce::jmin (*bytes, (size_t) 1 << 20));
        *bytes = (size_t) juce::jmax (0, n);
        // A read error looks like the end of the stream, so counting stops at what could be read.
        return n > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* self)
    {
        static_cast<FlacCount*> (self)->frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* self)
    {
        if (m->type != FLAC__METADATA_TYPE_VORBIS_COMMENT)
            return;
        auto& c = *static_cast<FlacCount*> (self);
        const auto& vc = m->data.vorbis_comment;
        for (FLAC__uint32 i = 0; i < vc.num_comments; ++i)
        {
            const auto& e = vc.comments[i];
            if (e.length > maxTagBytes)
                continue;
            addEntry (c.tags, reinterpret_cast<const char*> (e.entry), e.length);
        }
    }
    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self) { static_cast<FlacCount*> (self)->failed = true; }
};

// Returns -1 only if no decoder could be made. A stream that cannot be decoded gives the frames
// reached so far, possibly 0. The position is left wherever decoding stopped, so the caller has to
// rewind.
int64 countFlacFrames (juce::InputStream& in, AudioTags& tags)
{
    in.setPosition (0);
    FlacCount count { in, 0, false, {} };
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return -1;
    FLAC__stream_decoder_set_md5_checking (decoder, false);
    // By default libFLAC passes on STREAMINFO alone; without this line the comments would not
    // reach the metadata callback.
    FLAC__stream_decoder_set_metadata_respond (decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    // The null callbacks are seek, tell, length and end-of-file: this pass runs forward from the
    // start and needs none of them.
    if (FLAC__stream_decoder_init_stream (decoder, FlacCount::read, nullptr, nullptr, nullptr, nullptr, FlacCount::write, FlacCount::metadata,
                                          FlacCount::error, &count)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_delete (decoder);
    tags = std::move (count.tags);
    return count.frames;
}
// FLAC through libFLAC directly: samples come as integers of the stream's depth, so the output
// keeps it; the framework's reader shifts negative samples, which the language leaves undefined.
class FlacStreamReader : public juce::AudioFormatReader
{
public:
    // Ownership of the stream passes to the base class, on failure too. ok is set last, so the
    // caller can test it to learn whether the decoder started and the header was usable.
    explicit FlacStreamReader (juce::InputStream* in) : AudioFormatReader (in, "FLAC file")
    {
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
            return;
        FLAC__stream_decoder_set_md5_checking (decoder, false);
        if (FLAC__stream_decoder_init_stream (decoder, read, seek, tell, length, eof, write, metadata, error, this)
                != FLAC__STREAM_DECODER_INIT_STATUS_OK
            || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder))
            return;
        // The metadata callback filled these values during the call above. Without a STREAMINFO
        // block they would still be at their defaults.
        ok = sampleRate > 0 && numChannels > 0 && bitsPerSample >= 4 && bitsPerSample <= 32;
    }

    // The decoder goes first; the base class deletes the stream afterwards.
    ~FlacStreamReader() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    bool ok = false;

    // Serves samples from the last decoded frame and decodes or seeks when start lies outside it.
    // With a frame of samples 0 to 4095 held, 1000 samples from 3600 are 496 from it and 504 from
    // the next.
    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int numSamples) override
    {
        int done = 0;
        while (done < numSamples && ok)
        {
            const auto at = start + done;
            if (at >= frameStart && at < frameStart + frameLength)
            {
                const auto from = (size_t) (at - frameStart);
                const int n = (int) juce::jmin ((juce::int64) (numSamples - done), frameStart + frameLength - at);
                for (int ch = 0; ch < numDest; ++ch)
                    if (dest[ch] != nullptr)
                    {
                        // Asked for more channels than the stream has, it repeats the last one, so
                        // mono fills both sides of a stereo buffer.
                        const auto& source = frame[(size_t) juce::jmin (ch, (int) numChannels - 1)];
                        std::memcpy (dest[ch] + offset + done, source.data() + from, (size_t) n * sizeof (int));
                    }
                done += n;
                continue;
            }
            const auto before = frameStart + frameLength;
            // Reading on from the held frame's end needs no seek. Before the first frame both
            // values are 0, so a read from 0 takes this path too.
            if (at == before)
            {
                if (! FLAC__stream_decoder_process_single (decoder) || frameStart + frameLength == before)
                    break; // the end of the stream, or one that cannot go on
            }
            else if (! FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) at))
            {
                // After a failed seek libFLAC has to be flushed before it will decode again.
                FLAC__stream_decoder_flush (decoder);
                break;
            }
        }
        // Whatever could not be decoded becomes silence, and the result is false.
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr && done < numSamples)
                juce::zeromem (dest[ch] + offset + done, (size_t) (numSamples - done) * sizeof (int));
        return done == numSamples;
    }

private:
    static FlacStreamReader& self (void* p) { return *static_cast<FlacStreamReader*> (p); }

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* p)
    {
        const auto n = self (p).input->read (buffer, (int) juce::jmin (*bytes, (size_t) 1 << 20));
        *bytes = (size_t) juce::jmax (0, n);
        return n > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 to, void* p)
    {
        auto* in = self (p).input;
        // A target past the end is refused here, whatever the stream itself would do with such a
        // position.
        return to <= (FLAC__uint64) in->getTotalLength() && in->setPosition ((juce::int64) to) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                                               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }
    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* at, void* p)
    {
        *at = (FLAC__uint64) self (p).input->getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* bytes, void* p)
    {
        *bytes = (FLAC__uint64) self (p).input->getTotalLength();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool eof (const FLAC__StreamDecoder*, void* p) { return self (p).input->isExhausted(); }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* f, const FLAC__int32* const samples[], void* p)
    {
        auto& r = self (p);
        // A frame of another layout than the stream's header says ends the audio.
        if (f->header.channels != r.numChannels || f->header.bits_per_sample != r.bitsPerSample)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        const auto n = f->header.blocksize;
        // 16-bit samples move up by 16, so -1 becomes 0xffff0000. The cast to unsigned comes
        // before the shift, since shifting a negative int left is what the language leaves
        // undefined.
        const auto shift = 32 - r.bitsPerSample; // left-justified in 32 bits, as the framework's readers give integers
        for (unsigned int ch = 0; ch < r.numChannels; ++ch)
        {
            auto& out = r.frame[ch];
            out.resize (n);
            for (unsigned int i = 0; i < n; ++i)
                out[i] = (int) ((juce::uint32) samples[ch][i] << shift);
        }
        // libFLAC gives the number of the first sample here, even for streams that number their
        // frames instead.
        r.frameStart = (juce::int64) f->header.number.sample_number;
        r.frameLength = (juce::int64) n;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* p)
    {
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        auto& r = self (p);
        const auto& info = m->data.stream_info;
        r.sampleRate = info.sample_rate;
        r.numChannels = info.channels;
        r.bitsPerSample = info.bits_per_sample;
        // A stream may state 0 for an unknown total; openCompressed replaces the value with the
        // counted one.
        r.lengthInSamples = (juce::int64) info.total_samples;
        r.usesFloatingPointData = false;
        r.frame.resize (info.channels);
    }
    // Lost sync and bad checksums arrive here. They are passed over, and libFLAC searches for the
    // next frame by itself.
    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    FLAC__StreamDecoder* decoder = nullptr;
    // One vector per channel, holding samples frameStart up to but not including frameStart +
    // frameLength.
    std::vector<std::vector<int>> frame;
    juce::int64 frameStart = 0, frameLength = 0;
};
#endif

#if JUCE_USE_OGGVORBIS
// Follows fread: the result counts items of the given size, not bytes, and a size of 0 returns
// before the division.
size_t oggRead (void* dest, size_t size, size_t count, void* source)
{
    auto* in = static_cast<juce::InputStream*> (source);
    const auto bytes = (size_t) juce::jmin ((juce::uint64) size * count, (juce::uint64) 1 << 20);
    return size == 0 ? 0 : (size_t) juce::jmax (0, in->read (dest, (int) bytes)) / size;
}
// Follows fseek: offset counts from the start, the current position or the end, and the result is
// 0 or -1.
int oggSeek (void* source, ogg_int64_t offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (source);
    if (whence == SEEK_CUR)
        offset += in->getPosition();
    else if (whence == SEEK_END)
        offset += in->getTotalLength();
    return in->setPosition (offset) ? 0 : -1;
}
long oggTell (void* source) { return (long) static_cast<juce::InputStream*> (source)->getPosition(); }

// Decodes the whole stream once: its last page's position can claim any length.
int64 countVorbisFrames (juce::InputStream& in, AudioTags& tags)
{
    in.setPosition (0);
    OggVorbis_File file;
    // Without a close callback ov_clear leaves the stream alone; it belongs to the caller, who
    // reads it again.
    const ov_callbacks callbacks { oggRead, oggSeek, nullptr, oggTell };
    if (ov_open_callbacks (&in, &file, nullptr, 0, callbacks) != 0)
        return -1;
    if (auto* comment = ov_comment (&file, -1))
        for (int i = 0; i < comment->comments; ++i)
            if (comment->user_comments[i] != nullptr && comment->comment_lengths[i] >= 0 && (uint32) comment->comment_lengths[i] <= maxTagBytes)
            {
                addEntry (tags, comment->user_comments[i], (size_t) comment->comment_lengths[i]);
            }
    // Chained sections of another layout would be read with the first one's: refused.
    const auto* first = ov_info (&file, 0);
    // Starts at the second section, so a plain stream skips the loop. The separate result -2 lets
    // openCompressed give its own message.
    for (long link = 1; first != nullptr && link < ov_streams (&file); ++link)
        if (const auto* info = ov_info (&file, (int) link); info == nullptr || info->channels != first->channels || info->rate != first->rate)
        {
            ov_clear (&file);
            return -2;
        }
    int64 frames = 0;
    const auto channels = ov_info (&file, -1) != nullptr ? ov_info (&file, -1)->channels : 0;
    for (int section = 0, holes = 0; channels > 0;)
    {
        float** pcm = nullptr;
        const auto n = ov_read_float (&file, &pcm, 4096, &section);
        // A hole is a gap in the data that decoding can get past. The first 999 in the whole
        // stream are skipped; the 1000th falls through to the break below.
        if (n == OV_HOLE && ++holes < 1000)
            continue;
        if (n <= 0)
            break;
        // vorbisfile counts samples per channel, so this is a frame count whatever the number of
        // channels.
        frames += n;
    }
    ov_clear (&file);
    return frames;
}
#endif

#if CORVANE_HAS_MPG123
// MP3 through libmpg123, a decoder hardened against damaged streams; the framework's own
// decoder writes past its buffers on some of them.
class Mp3Reader : public juce::AudioFormatReader
{
public:
    // Sets the decoder up in stages: float output only, open, fix the layout, scan for the length.
    // A failure at any stage returns with ok still false; the base class owns the stream either
    // way.
    explicit Mp3Reader (juce::InputStream* in) : AudioFormatReader (in, "MP3 file")
    {
        static const int initialised = mpg123_init(); // once per process; thread-safe from 1.27 on
        juce::ignoreUnused (initialised);
        handle = mpg123_new (nullptr, nullptr);
        if (handle == nullptr)
            return;
        // Gapless decoding leaves out the encoder's padding where the stream describes it, so the
        // length found below is that of the actual audio.
        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_GAPLESS, 0.0);
        mpg123_param (handle, MPG123_RESYNC_LIMIT, 65536, 0.0);
        // Clears the default formats so that only float can be chosen, at whichever rate the
        // library supports. readSamples treats the decoded bytes as floats.
        mpg123_format_none (handle);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates (&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        if (mpg123_replace_reader_handle (handle, readCallback, seekCallback, nullptr) != MPG123_OK
            || mpg123_open_handle (handle, input) != MPG123_OK)
            return;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32 || channels < 1)
            return;
        // One layout for the whole stream: a later frame in another one ends the audio.
        mpg123_format_none (handle);
        mpg123_format (handle, rate, channels, MPG123_ENC_FLOAT_32);
        // Goes through all the frames, so that mpg123_length gives a counted length and not an
        // estimate from the file's size.
        if (mpg123_scan (handle) != MPG123_OK)
            return;
        const auto length = mpg123_length (handle);
        if (length <= 0)
            return;
        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = (juce::int64) length;
        ok = true;
    }

    // The handle reads through the stream, so it is closed before the base class deletes that
    // stream.
    ~Mp3Reader() override
    {
        if (handle != nullptr)
        {
            mpg123_close (handle);
            mpg123_delete (handle);
        }
    }

    bool ok = false;

    // Takes ID3v2 fields; a file for which the library offers none gives no tags. The strings
    // belong to the handle, and textFrom copies them.
    void readTags (AudioTags& tags)
    {
        mpg123_id3v1* v1 = nullptr;
        mpg123_id3v2* v2 = nullptr;
        if (! ok || mpg123_id3 (handle, &v1, &v2) != MPG123_OK || v2 == nullptr)
            return;
        const auto text = [] (const mpg123_string* s) {
            return s != nullptr && s->p != nullptr && s->fill > 0 && s->fill <= maxTagBytes ? textFrom (s->p, s->fill) : juce::String();
        };
        addTag (tags, "TITLE", text (v2->title));
        addTag (tags, "ARTIST", text (v2->artist));
        addTag (tags, "ALBUM", text (v2->album));
        addTag (tags, "DATE", text (v2->year));
        addTag (tags, "GENRE", text (v2->genre));
        addTag (tags, "COMMENT", text (v2->comment));
    }

    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int numSamples) override
    {
        int done = 0;
        // position is the decoder's next frame, so consecutive reads need no seek. A seek that
        // lands elsewhere counts as failure, and the request is then filled with silence.
        if (start != position)
        {
            position = mpg123_seek (handle, (off_t) start, SEEK_SET);
            if (position != start)
                position = -1;
        }
        while (done < numSamples && position >= 0)
        {
            const auto want = (size_t) juce::jmin (numSamples - done, 4096);
            scratch.resize (want * numChannels);
            size_t bytes = 0;
            const int result = mpg123_read (handle, reinterpret_cast<unsigned char*> (scratch.data()), want * numChannels * sizeof (float), &bytes);
            // Counted whatever the result says, because the last call can deliver samples and
            // report the end together.
            const int frames = (int) (bytes / (sizeof (float) * numChannels));
            for (int ch = 0; ch < numDest; ++ch)
                if (dest[ch] != nullptr)
                {
                    // The int pointers carry float bits, as usesFloatingPointData announces.
                    auto* out = reinterpret_cast<float*> (dest[ch]) + offset + done;
                    const auto from = (unsigned int) juce::jmin (ch, (int) numChannels - 1);
                    for (int i = 0; i < frames; ++i)
                        out[i] = scratch[(size_t) i * numChannels + from];
                }
            done += frames;
            position += frames;
            if (result != MPG123_OK || frames == 0)
            {
                position = -1; // the stream ended or broke: silence from here, a seek to retry
                break;
            }
        }
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr && done < numSamples)
                juce::zeromem (reinterpret_cast<float*> (dest[ch]) + offset + done, (size_t) (numSamples - done) * sizeof (float));
        return done == numSamples;
    }

private:
    static mpg123_ssize_t readCallback (void* source, void* dest, size_t bytes)
    {
        // A failed read becomes 0, which mpg123 takes as the end of the file.
        return (mpg123_ssize_t) juce::jmax (0, static_cast<juce::InputStream*> (source)->read (dest, (int) juce::jmin (bytes, (size_t) 1 << 20)));
    }
    static off_t seekCallback (void* source, off_t offset, int whence)
    {
        auto* in = static_cast<juce::InputStream*> (source);
        juce::int64 target = offset;
        if (whence == SEEK_CUR)
            target += in->getPosition();
        else if (whence == SEEK_END)
            target += in->getTotalLength();
        // Checked here so that mpg123 is told about a target outside the stream instead of getting
        // a clamped position. Success returns the new offset, as lseek does.
        if (target < 0 || target > in->getTotalLength() || ! in->setPosition (target))
            return -1;
        return (off_t) target;
    }

    mpg123_handle* handle = nullptr;
    // -1 once the stream has ended or failed. No start equals it, so the next read seeks first.
    juce::int64 position = 0;
    std::vector<float> scratch;
};
#endif

// Expects a head already recognised by openCheckedReader, so what is neither FLAC nor Ogg is taken
// for MP3. FLAC and MP3 use the readers above and return early; Ogg Vorbis continues to the
// framework's reader at the end.
std::unique_ptr<juce::AudioFormatReader> openCompressed (std::unique_ptr<juce::InputStream> in, const unsigned char* head, InputReport& report,
                                                         int maxChannels)
{
    std::unique_ptr<juce::AudioFormat> format;
    int64 present = -1;
    if (std::memcmp (head, "fLaC", 4) == 0)
    {
        report.formatName = "FLAC";
#if JUCE_USE_FLAC
        present = countFlacFrames (*in, report.tags);
        if (present >= 0)
        {
            // Counting has used the stream up, so it is rewound before the reader takes it over.
            in->setPosition (0);
            auto flac = std::make_unique<FlacStreamReader> (in.release());
            if (! flac->ok)
            {
                report.error = "not a readable FLAC file";
                return nullptr;
            }
            report.numChannels = flac->numChannels;
            if (maxChannels > 0 && report.numChannels > maxChannels)
            {
                report.error = "has " + juce::String (report.numChannels) + " channels; only mono and stereo can be rendered";
                return nullptr;
            }
            if (flac->lengthInSamples > present)
                report.claimedFrames = flac->lengthInSamples;
            // The counted length replaces the header's, which may be too long or 0.
            flac->lengthInSamples = present;
            return flac;
        }
        report.error = "not a readable FLAC file";
        return nullptr;
#endif
    }
    else if (std::memcmp (head, "OggS", 4) == 0)
    {
        report.formatName = "Ogg Vorbis";
#if JUCE_USE_OGGVORBIS
        format = std::make_unique<juce::OggVorbisAudioFormat>();
        present = countVorbisFrames (*in, report.tags);
        if (present == -2)
        {
            report.error = "unsupported Ogg Vorbis stream (its chained sections change the channel count or the rate)";
            return nullptr;
        }
#endif
    }
    else
    {
        report.formatName = "MP3";
#if CORVANE_HAS_MPG123
        in->setPosition (0);
        auto mp3 = std::make_unique<Mp3Reader> (in.release());
        if (! mp3->ok)
        {
            report.error = "not a readable MP3 file";
            return nullptr;
        }
        mp3->readTags (report.tags);
        report.numChannels = mp3->numChannels;
        if (maxChannels > 0 && report.numChannels > maxChannels)
        {
            report.error = "has " + juce::String (report.numChannels) + " channels; only mono and stereo can be rendered";
            return nullptr;
        }
        return mp3;
#endif
    }
    // format is set only for Ogg Vorbis; reaching this point without one means the build lacks the
    // decoder.
    if (format == nullptr)
    {
        report.error = "this build does not read " + report.formatName;
        return nullptr;
    }
    if (present < 0)
    {
        report.error = "not a readable " + report.formatName + " file";
        return nullptr;
    }

    in->setPosition (0);
    auto* stream = in.release();
    // With true the framework deletes the stream itself on failure, so in had to let go of it
    // beforehand.
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream, true));
    if (reader == nullptr)
    {
        report.error = "not a readable " + report.formatName + " file";
        return nullptr;
    }
    report.numChannels = reader->numChannels;
    if (maxChannels > 0 && report.numChannels > maxChannels)
    {
        report.error = "has " + juce::String (report.numChannels) + " channels; only mono and stereo can be rendered";
        return nullptr;
    }
    if (present >= 0)
    {
        if (reader->lengthInSamples > present)
            report.claimedFrames = reader->lengthInSamples;
        reader->lengthInSamples = present;
    }
    return reader;
}

// Reads three bytes. FF FB 90 passes: the 11 sync bits are set, version and layer are not
// reserved, and neither the bit-rate index nor the rate index is all ones.
bool looksLikeMp3 (const unsigned char* head)
{
    if (std::memcmp (head, "ID3", 3) == 0)
        return true;
    // A frame sync, a known MPEG version and layer, and a usable bit-rate and rate index.
    return head[0] == 0xff && (head[1] & 0xe0) == 0xe0 && (head[1] & 0x18) != 0x08 && (head[1] & 0x06) != 0
           && (head[2] & 0xf0) != 0xf0 && (head[2] & 0x0c) != 0x0c;
}
} // namespace

// Expects the stream at its start and reads 12 bytes to choose a path. It does not rewind, since
// both paths set the position before they read.
std::unique_ptr<juce::AudioFormatReader> openCheckedReader (std::unique_ptr<juce::InputStream> stream, InputReport& report, int maxChannels)
{
    report = {};
    unsigned char head[12] {};
    if (stream == nullptr || stream->read (head, 12) != 12)
    {
        report.error = "not a readable audio file (too short)";
        return nullptr;
    }
    const bool riff = (std::memcmp (head, "RIFF", 4) == 0 || std::memcmp (head, "RF64", 4) == 0) && std::memcmp (head + 8, "WAVE", 4) == 0;
    const bool form = std::memcmp (head, "FORM", 4) == 0 && (std::memcmp (head + 8, "AIFF", 4) == 0 || std::memcmp (head + 8, "AIFC", 4) == 0);
    if (riff || form)
        return openChunked (std::move (stream), head, report, maxChannels);
    // looksLikeMp3 comes last, because a few bits of a frame header are weaker evidence than a
    // four-letter mark.
    if (std::memcmp (head, "fLaC", 4) == 0 || std::memcmp (head, "OggS", 4) == 0 || looksLikeMp3 (head))
        return openCompressed (std::move (stream), head, report, maxChannels);
    report.error = "not a readable audio file (WAV, AIFF, FLAC, Ogg Vorbis or MP3)";
    return nullptr;
}

std::unique_ptr<juce::AudioFormatReader> openCheckedReader (const juce::File& file, InputReport& report, int maxChannels)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
    {
        // The other overload is not reached here, so the report is cleared to drop what an earlier
        // file left in it.
        report = {};
        report.error = "cannot be read (" + describeOpenFailure (stream->getStatus().getErrorMessage()) + ")";
        return nullptr;
    }
    return openCheckedReader (std::move (stream), report, maxChannels);
}

// Turns Vorbis-comment names back into INFO ids, which are four characters long. The names are
// compared by exact case; a name with no matching id, such as ALBUMARTIST, is left out.
juce::StringPairArray tagsAsWavInfo (const AudioTags& tags)
{
    juce::StringPairArray info;
    for (const auto& [name, value] : tags)
    {
        juce::String id;
        for (const auto& t : tagNames)
            if (name == t.vorbis)
                id = t.info;
        // Accepts ids that vorbisNameForInfo passed through unchanged: four capital letters
        // starting with I, such as IXYZ.
        if (id.isEmpty() && name.length() == 4 && name.startsWithChar ('I') && name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            id = name;
        // The first value for an id is kept, so of two ARTIST tags the second is dropped.
        if (id.isNotEmpty() && info[id].isEmpty())
            info.set (id, value);
    }
    return info;
}
} // namespace corvane
