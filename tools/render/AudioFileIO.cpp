/*
 * Chooses output formats and bit depths, builds the writers that put samples and tags into a
 * stream, and reads or writes whole files in one call. Float WAV goes through a local writer that
 * lays down a provisional header and rewrites it in place once the frame count is known. FLAC goes
 * through a local stream that enlarges the encoder's comment block and from then on translates
 * positions between encoder and file. Other output uses the framework's writers. A writer has to
 * be destroyed before its file is closed, because the final header is written on destruction.
 */
#include "tools/render/AudioFileIO.h"

#include "tools/render/CheckedFileStream.h"

#include <utility>

#include <cstring>

namespace corvane
{
namespace
{
// 32-bit float WAV: RIFF (RF64 past 4 GB), a JUNK chunk that becomes ds64, an 18-byte fmt
// chunk (cbSize 0), fact and data. The header is written again with the real sizes on close.
class FloatWavWriter : public juce::AudioFormatWriter
{
public:
    // The order matters: the LIST chunk is built first because headerBytes includes its size, and
    // writeHeader needs both. The header written here has zero frames and reserves the space that
    // later calls overwrite. The base class takes ownership of out.
    FloatWavWriter (juce::OutputStream* out, double rate, int channels, const juce::StringPairArray& info)
        : AudioFormatWriter (out, "WAV file", rate, (unsigned int) channels, 32)
    {
        if (info.size() > 0)
        {
            juce::MemoryOutputStream items;
            items.write ("INFO", 4);
            for (int i = 0; i < info.size(); ++i)
            {
                const auto& value = info.getAllValues()[i];
                // The stored size counts the closing NUL but not the pad byte. "Take" gives 5
                // bytes, a size field of 5 and one pad byte, so the next entry starts on an even
                // offset.
                const auto bytes = value.getNumBytesAsUTF8() + 1;
                items.write (info.getAllKeys()[i].toRawUTF8(), 4);
                items.writeInt ((int) bytes);
                items.write (value.toRawUTF8(), bytes);
                if ((bytes & 1) != 0)
                    items.writeByte (0);
            }
            // This stream writes into the member block and trims it to its real size on
            // destruction. The enclosing braces therefore have to end before listChunk.getSize()
            // is used below.
            juce::MemoryOutputStream chunk (listChunk, false);
            chunk.write ("LIST", 4);
            chunk.writeInt ((int) items.getDataSize());
            chunk << items.getMemoryBlock();
        }
        // RIFF and WAVE take 12 bytes, JUNK or ds64 8 + 28, fmt 8 + 18, fact 8 + 4 and the data
        // chunk's own header 8: 94 bytes before the first sample when there are no tags.
        headerBytes = 12 + 36 + 26 + 12 + 8 + (juce::uint64) listChunk.getSize();
        usesFloatingPointData = true;
        headerPosition = out->getPosition();
        writeHeader();
    }

    // Runs before the base class deletes the stream, so the sizes of everything written can still
    // be stored.
    ~FloatWavWriter() override { writeHeader(); }

    // With usesFloatingPointData set, the int pointers really carry float bits. The samples are
    // interleaved into scratch as little-endian words and written in one call; frames grows only
    // when that call succeeds, so the header counts no failed block.
    bool write (const int** data, int numSamples) override
    {
        if (failed)
            return false;
        const auto bytes = (size_t) numSamples * numChannels * sizeof (float);
        scratch.ensureSize (bytes, false);
        auto* dest = static_cast<char*> (scratch.getData());
        for (int i = 0; i < numSamples; ++i)
            for (unsigned int ch = 0; ch < numChannels; ++ch)
            {
                const auto* source = reinterpret_cast<const float*> (data[ch]);
                const auto bits = juce::ByteOrder::swapIfBigEndian (*reinterpret_cast<const juce::uint32*> (source + i));
                std::memcpy (dest, &bits, 4);
                dest += 4;
            }
        if (! output->write (scratch.getData(), bytes))
        {
            failed = true;
            return false;
        }
        frames += (juce::uint64) numSamples;
        return true;
    }

    bool flush() override
    {
        // writeHeader leaves the stream just behind the header. Without going back to the old
        // position, the next block would overwrite the first samples.
        const auto position = output->getPosition();
        writeHeader();
        return output->setPosition (position);
    }

private:
    void writeHeader()
    {
        const juce::uint64 dataBytes = frames * numChannels * 4;
        // The limit applies to header and data together. Stereo without tags has 8-byte frames and
        // a 94-byte header: 536870900 frames make 4294967294 bytes and stay RIFF, one frame more
        // makes it RF64.
        const bool rf64 = dataBytes + headerBytes > 0xffffffffull;
        const juce::uint64 riffBytes = headerBytes - 8 + dataBytes; // float data is never odd in length

        if (! output->setPosition (headerPosition))
            return;

        auto chunk = [this] (const char* id, juce::uint32 size) {
            output->write (id, 4);
            output->writeInt ((int) size);
        };
        // In RF64 the 32-bit size fields hold all ones and the true values stand in ds64.
        const auto clipped = [rf64] (juce::uint64 v) { return rf64 ? 0xffffffffu : (juce::uint32) v; };

        chunk (rf64 ? "RF64" : "RIFF", clipped (riffBytes));
        output->write ("WAVE", 4);
        // Both names carry the same 28-byte body (three 64-bit values and a table count of 0), so
        // a file that outgrows RIFF changes its header without moving any samples.
        chunk (rf64 ? "ds64" : "JUNK", 28);
        output->writeInt64 (rf64 ? (juce::int64) riffBytes : 0);
        output->writeInt64 (rf64 ? (juce::int64) dataBytes : 0);
        output->writeInt64 (rf64 ? (juce::int64) frames : 0);
        output->writeInt (0);
        chunk ("fmt ", 18);
        output->writeShort (3); // WAVE_FORMAT_IEEE_FLOAT
        output->writeShort ((short) numChannels);
        output->writeInt ((int) sampleRate);
        output->writeInt ((int) (sampleRate * numChannels * 4));
        output->writeShort ((short) (numChannels * 4));
        output->writeShort (32);
        output->writeShort (0); // cbSize
        chunk ("fact", 4);
        output->writeInt ((int) clipped (frames));
        output->write (listChunk.getData(), listChunk.getSize());
        chunk ("data", clipped (dataBytes));
    }

    juce::MemoryBlock listChunk; // LIST INFO, even in length
    // Distance from the start of the header to the first sample, including the data chunk's name
    // and size.
    juce::uint64 headerBytes = 0;
    juce::int64 headerPosition = 0;
    juce::uint64 frames = 0;
    juce::MemoryBlock scratch;
    bool failed = false;
};

#if JUCE_USE_FLAC
// The encoder writes "fLaC", STREAMINFO and a comment block holding only its vendor string; this
// puts the tags into that block on the way to the file. The writer later rewrites STREAMINFO in
// place, which lies before the block and so keeps its position.
class FlacTagStream : public juce::OutputStream
{
public:
    FlacTagStream (juce::OutputStream* out, const AudioTags& t) : target (out), tags (t) {}

    void flush() override { target->flush(); }
    // The position as the encoder counts it. While bytes are held back they are added to the
    // target's position. After the block has grown by 20, a target position of 106 is reported as
    // 86.
    juce::int64 getPosition() override { return target->getPosition() - (passing ? shift : 0) + (juce::int64) held.getSize(); }
    // The first 42 bytes are the 4-byte mark, a 4-byte block header and the 34 bytes of
    // STREAMINFO; they don't move. Later positions lie shift bytes further on. Seeking fails while
    // bytes are held, because they are not in the target yet.
    bool setPosition (juce::int64 p) override { return (passing || tags.empty()) ? target->setPosition (p < 42 ? p : p + shift) : false; }

    // Collects the encoder's output until the second metadata block is complete, however it is
    // split over calls, then writes it with the tags inserted and passes later calls straight on.
    bool write (const void* data, size_t size) override
    {
        if (passing || tags.empty())
            return target->write (data, size);
        held.append (data, size);
        const auto* b = static_cast<const unsigned char*> (held.getData());
        if (held.getSize() < 46)
            return true;
        // The block length is 24 bits, big-endian: bytes 00 01 2C mean 300.
        const auto length = (size_t) ((b[43] << 16) | (b[44] << 8) | b[45]);
        if ((b[42] & 0x7f) != 4) // not the comment block: pass everything on as it is
            return release (held.getData(), held.getSize());
        if (held.getSize() < 46 + length || length < 8)
            return true;

        // Besides the vendor text the block holds two 4-byte fields, the text's length and the
        // comment count, hence length - 8. A larger value would make the copy below read past the
        // block.
        const auto vendorLength = juce::ByteOrder::littleEndianInt (b + 46);
        if (vendorLength > length - 8)
            return release (held.getData(), held.getSize());

        juce::MemoryOutputStream block;
        block.write (b + 46, 4 + vendorLength);
        block.writeInt ((int) tags.size());
        for (const auto& [name, value] : tags)
        {
            const auto entry = name + "=" + value;
            block.writeInt ((int) entry.getNumBytesAsUTF8());
            block.write (entry.toRawUTF8(), entry.getNumBytesAsUTF8());
        }
        const auto newLength = block.getDataSize();
        juce::MemoryOutputStream head;
        head.write (b, 42);
        // The type byte is copied whole, because its top bit tells a decoder whether this is the
        // last metadata block.
        head.writeByte ((char) b[42]);
        head.writeByte ((char) ((newLength >> 16) & 0xff));
        head.writeByte ((char) ((newLength >> 8) & 0xff));
        head.writeByte ((char) (newLength & 0xff));
        head << block;
        shift = (juce::int64) newLength - (juce::int64) length;
        // The bytes behind the block are copied out before held is reset, since b points into
        // held.
        juce::MemoryBlock rest (b + 46 + length, held.getSize() - 46 - length);
        held.reset();
        passing = true;
        return target->write (head.getData(), head.getDataSize()) && target->write (rest.getData(), rest.getSize());
    }

    // A stream that ended before its comment block was complete is still held here and is written
    // out unchanged.
    ~FlacTagStream() override
    {
        if (! passing && held.getSize() > 0)
            target->write (held.getData(), held.getSize());
    }

private:
    bool release (const void* data, size_t size)
    {
        passing = true;
        // data may point into held, so it is copied before held is emptied.
        juce::MemoryBlock copy (data, size);
        held.reset();
        return target->write (copy.getData(), copy.getSize());
    }

    std::unique_ptr<juce::OutputStream> target;
    AudioTags tags;
    juce::MemoryBlock held;
    juce::int64 shift = 0;
    bool passing = false;
};
#endif
} // namespace

juce::AudioFormatManager& renderFormats()
{
    // One manager for the whole program, filled on the first call. It owns the formats, so the
    // pointers it hands out must not be deleted.
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
    {
        manager.registerFormat (new juce::WavAudioFormat(), true);
        manager.registerFormat (new juce::AiffAudioFormat(), false);
#if JUCE_USE_FLAC
        manager.registerFormat (new juce::FlacAudioFormat(), false);
#endif
#if JUCE_USE_OGGVORBIS
        manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
#endif
    }
    return manager;
}

juce::AudioFormat* findOutputFormat (const juce::File& file)
{
    auto* format = renderFormats().findFormatForFileExtension (file.getFileExtension());
    return format != nullptr && format->canDoMono() ? format : nullptr;
}

juce::String outputTypeList()
{
#if JUCE_USE_FLAC && JUCE_USE_OGGVORBIS
    return ".wav, .aif, .aiff, .flac or .ogg";
#else
    return ".wav, .aif or .aiff";
#endif
}

bool isLossyOutput (const juce::AudioFormat& format)
{
#if JUCE_USE_OGGVORBIS
    return dynamic_cast<const juce::OggVorbisAudioFormat*> (&format) != nullptr;
#else
    juce::ignoreUnused (format);
    return false;
#endif
}

// A lossy format is settled first, then an explicit depth, then the input's own depth. For
// asInput, 20-bit audio becomes 24, while float input becomes 32 where the format lists that depth
// and 24 where it does not.
int chooseOutputBits (OutputDepth depth, const juce::AudioFormatReader& input, juce::AudioFormat& format, juce::String& error)
{
    if (isLossyOutput (format))
        return 32; // the encoder takes the samples as they are
    const auto possible = format.getPossibleBitDepths();
    const bool canFloat = possible.contains (32); // the WAV writer stores 32 bits as float

    switch (depth)
    {
        case OutputDepth::int16: return 16;
        case OutputDepth::int24: return 24;
        case OutputDepth::float32:
            if (! canFloat)
            {
                error = format.getFormatName() + " output cannot hold 32-bit float samples; use .wav or --bits 24";
                return 0;
            }
            return 32;
        case OutputDepth::asInput: break;
    }

    // 8-bit audio is too coarse for a processed voice: it becomes 16 bits.
    const int inBits = (int) input.bitsPerSample;
    if (input.usesFloatingPointData || inBits > 24)
        return canFloat ? 32 : 24;
    if (inBits <= 16)
        return 16;
    return 24;
}

std::unique_ptr<juce::AudioFormatWriter> createOutputWriter (juce::AudioFormat& format, std::unique_ptr<juce::OutputStream> stream,
                                                             double sampleRate, int numChannels, int bits, const AudioTags& tags, int quality)
{
    if (stream == nullptr)
        return nullptr;
    if (bits == 32 && dynamic_cast<juce::WavAudioFormat*> (&format) != nullptr)
        return std::make_unique<FloatWavWriter> (stream.release(), sampleRate, numChannels, tagsAsWavInfo (tags));

    juce::StringPairArray metadata;
    if (dynamic_cast<juce::WavAudioFormat*> (&format) != nullptr)
        metadata = tagsAsWavInfo (tags);
#if JUCE_USE_OGGVORBIS
    else if (dynamic_cast<juce::OggVorbisAudioFormat*> (&format) != nullptr)
        for (const auto& [name, value] : tags)
            for (const auto& [vorbis, key] : { std::pair { "TITLE", juce::OggVorbisAudioFormat::id3title }, { "ARTIST", juce::OggVorbisAudioFormat::id3artist },
                                               { "ALBUM", juce::OggVorbisAudioFormat::id3album }, { "COMMENT", juce::OggVorbisAudioFormat::id3comment },
                                               { "DATE", juce::OggVorbisAudioFormat::id3date }, { "GENRE", juce::OggVorbisAudioFormat::id3genre },
                                               { "TRACKNUMBER", juce::OggVorbisAudioFormat::id3trackNumber } })
                if (name == vorbis && metadata[key].isEmpty())
                    metadata.set (key, value);
#endif
#if JUCE_USE_FLAC
    if (dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr)
    {
        // The tags travel through this wrapper, so metadata stays empty for FLAC. The wrapper
        // takes over the stream, and the writer will own the wrapper.
        stream.reset (new FlacTagStream (stream.release(), tags));
        quality = 5; // libFLAC's default compression level
    }
#endif
    // The writer takes the stream over only on success. On failure the unique_ptr still holds it
    // and deletes it on return.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, metadata,
                                                                             juce::jmax (0, quality)));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits, juce::String& error,
                     const AudioTags& tags)
{
    auto* format = findOutputFormat (file);
    if (format == nullptr)
    {
        error = "unsupported file type " + file.getFileExtension();
        return false;
    }

    CheckedFileStream out (file);
    if (! out.openedOk())
    {
        error = "cannot write " + file.getFullPathName() + " (" + out.getStatus().getErrorMessage() + ")";
        return false;
    }

    auto writer = createOutputWriter (*format, out.createWriterStream(), sampleRate, audio.getNumChannels(), bits, tags);
    if (writer == nullptr)
    {
        error = "cannot write " + juce::String (bits) + "-bit " + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz";
        return false;
    }
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // Destroying the writer stores the final header or the encoder's last data, so it has to come
    // before out.close(), whose result decides whether the file counts as written.
    writer.reset();

    if (const auto result = out.close(); result.failed())
    {
        error = "write failed: " + file.getFullPathName() + " (" + result.getErrorMessage() + ")";
        return false;
    }
    return true;
}

bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, int& bits, bool& isFloat)
{
    InputReport report;
    auto reader = openCheckedReader (file, report);
    // AudioBuffer counts samples in int, so a longer file is refused before the casts below. The
    // output arguments are left unchanged in that case.
    if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max())
        return false;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    sampleRate = reader->sampleRate;
    bits = (int) reader->bitsPerSample;
    isFloat = reader->usesFloatingPointData;
    return true;
}
} // namespace corvane
