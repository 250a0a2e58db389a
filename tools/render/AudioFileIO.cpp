/*
 * Opens, measures and writes the WAV and AIFF files around a render. Readers are picked by file
 * content and output formats by extension, both from one shared format manager. 32-bit WAV goes to
 * FloatWavWriter, which puts down a provisional header, appends interleaved samples and rewrites
 * the header on flush and on destruction; other depths go to the framework's writers. A writer
 * must therefore be destroyed before the stream beneath it is closed, as writeAudioFile does.
 */
#include "tools/render/AudioFileIO.h"

#include "tools/render/CheckedFileStream.h"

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
    FloatWavWriter (juce::OutputStream* out, double rate, int channels)
        : AudioFormatWriter (out, "WAV file", rate, (unsigned int) channels, 32)
    {
        // With this flag the base class hands write its float samples behind int pointers instead
        // of converting them to integers.
        usesFloatingPointData = true;
        headerPosition = out->getPosition();
        writeHeader();
    }

    // The base class deletes the stream after this body has run, so the final header can still be
    // written here.
    ~FloatWavWriter() override { writeHeader(); }

    // Interleaves the channels into scratch as little-endian floats and writes them in one call;
    // 512 stereo frames make 4096 bytes. A failed write latches failed, so later calls return
    // false and frames, from which the header sizes come, counts complete blocks.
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
        // writeHeader leaves the stream just behind the header; without the return to this
        // position the next block would overwrite the first samples.
        const auto position = output->getPosition();
        writeHeader();
        return output->setPosition (position);
    }

private:
    void writeHeader()
    {
        const juce::uint64 dataBytes = frames * numChannels * 4;
        // The 94 header bytes count too: the switch comes when the file as a whole outgrows a
        // 32-bit size.
        const bool rf64 = dataBytes + headerBytes > 0xffffffffull;
        const juce::uint64 riffBytes = headerBytes - 8 + dataBytes; // float data is never odd in length

        if (! output->setPosition (headerPosition))
            return;

        auto chunk = [this] (const char* id, juce::uint32 size) {
            output->write (id, 4);
            output->writeInt ((int) size);
        };
        // RF64 sets its 32-bit size fields to all ones and keeps the real values in ds64.
        const auto clipped = [rf64] (juce::uint64 v) { return rf64 ? 0xffffffffu : (juce::uint32) v; };

        chunk (rf64 ? "RF64" : "RIFF", clipped (riffBytes));
        output->write ("WAVE", 4);
        // Both forms carry 28 bytes (three 64-bit sizes and a 32-bit table length of 0), so a file
        // that outgrows 4 GB changes its chunk name without moving the samples.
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
        chunk ("data", clipped (dataBytes));
    }

    // RIFF 12, JUNK or ds64 8 + 28, fmt 8 + 18, fact 8 + 4 and the data chunk's own 8: 94 bytes.
    // This must match what writeHeader emits, since the sizes are derived from it.
    static constexpr juce::uint64 headerBytes = 12 + 36 + 26 + 12 + 8;
    juce::int64 headerPosition = 0;
    juce::uint64 frames = 0;
    juce::MemoryBlock scratch;
    bool failed = false;
};

juce::uint32 readUint32 (const unsigned char* p, bool bigEndian)
{
    return bigEndian ? juce::ByteOrder::bigEndianInt (p) : juce::ByteOrder::littleEndianInt (p);
}
} // namespace

// The first call registers the formats. The manager owns them, so a pointer from findOutputFormat
// must not be deleted.
juce::AudioFormatManager& renderFormats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
    {
        manager.registerFormat (new juce::WavAudioFormat(), true);
        manager.registerFormat (new juce::AiffAudioFormat(), false);
    }
    return manager;
}

juce::AudioFormat* findOutputFormat (const juce::File& file)
{
    return renderFormats().findFormatForFileExtension (file.getFileExtension());
}

std::unique_ptr<juce::AudioFormatReader> openAudioReader (const juce::File& file)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return nullptr;
    return std::unique_ptr<juce::AudioFormatReader> (renderFormats().createReaderFor (std::move (stream)));
}

// Finds where the samples start, then divides the bytes from there to the end of the file by the
// frame size. The data chunk's own size is not used; the reader's length caps the result, so
// chunks behind the data cannot push it past the header's claim.
juce::int64 framesPresent (const juce::File& file, const juce::AudioFormatReader& reader)
{
    juce::FileInputStream in (file);
    unsigned char head[12] {};
    if (! in.openedOk() || in.read (head, 12) != 12)
        return -1;

    const bool wav = std::memcmp (head, "RIFF", 4) == 0 || std::memcmp (head, "RF64", 4) == 0;
    const bool aiff = std::memcmp (head, "FORM", 4) == 0;
    if (! wav && ! aiff)
        return -1;

    // Walk the chunks to the start of the sample data.
    const auto fileSize = in.getTotalLength();
    juce::int64 pos = 12, dataStart = -1;
    while (dataStart < 0 && pos + 8 <= fileSize)
    {
        unsigned char chunk[16] {};
        in.setPosition (pos);
        // Near the end of the file fewer than 16 bytes may be left; 8 are enough for a name and a
        // size, and the rest of chunk stays zero.
        if (in.read (chunk, 16) < 8)
            return -1;
        // WAV sizes are little-endian, AIFF sizes big-endian. An SSND header is followed by an
        // offset and a block size of 4 bytes each, so its samples start at pos + 16 + offset.
        const auto size = (juce::int64) readUint32 (chunk + 4, aiff);
        if (wav && std::memcmp (chunk, "data", 4) == 0)
            dataStart = pos + 8;
        else if (aiff && std::memcmp (chunk, "SSND", 4) == 0)
            dataStart = pos + 16 + (juce::int64) readUint32 (chunk + 8, true);
        // Chunks are padded to an even length: one of 5 bytes at 12 puts the next at 26.
        pos += 8 + size + (size & 1);
    }
    if (dataStart < 0)
        return 0;

    // Bits are rounded up to whole bytes: 20-bit stereo takes 2 * 3 = 6 bytes a frame.
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
    if (bytesPerFrame <= 0)
        return -1;
    const auto available = juce::jmax ((juce::int64) 0, fileSize - dataStart) / bytesPerFrame;
    return juce::jmin (available, reader.lengthInSamples);
}

int chooseOutputBits (OutputDepth depth, const juce::AudioFormatReader& input, juce::AudioFormat& format, juce::String& error)
{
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
                                                             double sampleRate, int numChannels, int bits)
{
    if (stream == nullptr)
        return nullptr;
    if (bits == 32 && dynamic_cast<juce::WavAudioFormat*> (&format) != nullptr)
        return std::make_unique<FloatWavWriter> (stream.release(), sampleRate, numChannels);

    // createWriterFor takes over the stream only on success; after a failure the unique_ptr still
    // owns it and deletes it on return.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits, juce::String& error)
{
    // Settled before the file is opened, because opening truncates what is there.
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

    auto writer = createOutputWriter (*format, out.createWriterStream(), sampleRate, audio.getNumChannels(), bits);
    if (writer == nullptr)
    {
        error = "cannot write " + juce::String (bits) + "-bit " + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz";
        return false;
    }
    // The result is not tested here: out keeps the first failed write, and close reports it.
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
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
    auto reader = openAudioReader (file);
    // AudioBuffer counts samples in int, so longer files are refused. On this return the caller's
    // variables are untouched.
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
