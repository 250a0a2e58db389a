/*
 * Renders one audio file through the processor into one output file, in three steps that must run
 * in order: open checks and prepares everything, run produces the audio, finish moves the result
 * into place. Each block goes from the reader through the input meter and the processor to
 * deliverBlock, which writes it to the output or, when the gain depends on the whole render, to a
 * staging file of raw floats that a second pass reads back. run returns nothing: it leaves
 * failures in writeFailed, invalidInputAt and invalidAt, and finish turns them into a message. The
 * output's own path is not touched until finish, which moves a completed temporary file there.
 */
#include "tools/render/FileRender.h"

#include "tools/render/AudioFileIO.h"
#include "tools/render/AudioInput.h"
#include "tools/render/OutputFiles.h"
#include "tools/render/PendingFiles.h"
#include "tools/render/ProcessorSetup.h"
#include "tools/render/TruePeakLimiter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "tools/render/SystemHeaders.h"

namespace corvane
{
namespace
{
// The automatic tail ends once the output has stayed below -90 dBFS for 100 ms. A tail
// that the cap cuts while its last 100 ms still reach -70 dBFS is worth a warning.
constexpr float quietLevel = 3.16227766e-5f;
constexpr float audibleTailLevel = 3.16227766e-4f;
constexpr double quietSeconds = 0.1;

// True when both paths lead to one file, also through a hard link or a symbolic link, which
// comparing the paths alone would miss.
bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
#if JUCE_WINDOWS
    // The volume's file index; stat has no inode numbers there.
    const auto id = a.getFileIdentifier();
    // An identifier of 0 means the lookup failed, so two failed lookups must not count as a match.
    return id != 0 && id == b.getFileIdentifier();
#else
    struct stat sa
    {
    }, sb {};
    // An output that does not exist yet fails here and counts as a different file, which is the
    // ordinary case for a new output.
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    // Inode numbers are unique only within one device, so both fields have to match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
}

// Moves `from` to `to` only where nothing is there yet; false with errno set otherwise.
bool moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
#if JUCE_WINDOWS
    // MoveFile never replaces an existing file.
    if (::MoveFileW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer()) != 0)
        return true;
    const auto code = ::GetLastError();
    // The caller builds its message from errno on every platform, so the Windows code is mapped:
    // EEXIST for a file already there, EACCES for everything else.
    errno = (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) ? EEXIST : EACCES;
    return false;
#else
    const auto source = from.getFullPathName(), target = to.getFullPathName();
    // The check and the move are one step in the kernel, so a file that appears at the last moment
    // cannot be overwritten, as it could between a separate exists test and a rename.
    int result = ::renameat2 (AT_FDCWD, source.toRawUTF8(), AT_FDCWD, target.toRawUTF8(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) // a file system without it: a hard link never replaces either
        if ((result = ::link (source.toRawUTF8(), target.toRawUTF8())) == 0)
            from.deleteFile();
    return result == 0;
#endif
}

// Follows symbolic links, so a link to a regular file passes. A path that cannot be examined
// counts as not regular.
bool isRegularFile (const juce::File& f)
{
#if JUCE_WINDOWS
    return f.existsAsFile(); // no FIFOs in the file system there
#else
    struct stat info
    {};
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

// The earliest frame that holds a NaN or an infinity in any channel, or -1. With channel 0 bad
// from frame 40 and channel 1 from frame 12 the result is 12.
int firstNonFinite (const juce::AudioBuffer<float>& block, int numSamples)
{
    int first = -1;
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const auto* data = block.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            if (! std::isfinite (data[i]))
            {
                first = first < 0 ? i : juce::jmin (first, i);
                break;
            }
        }
    }
    return first;
}

// A gain of 0 gives minus infinity, which formatDb prints as "-inf"; 0.5 gives about -6.02.
float toDb (float gain) { return gain > 0.0f ? 20.0f * std::log10 (gain) : -std::numeric_limits<float>::infinity(); }

juce::String seconds (double s) { return juce::String (s, 2) + " s"; }

juce::String formatDb (double v, const char* unit)
{
    // NaN has to be tested first: it is not finite either and would otherwise print as "-inf".
    if (std::isnan (v))
        return "n/a";
    if (! std::isfinite (v))
        return juce::String ("-inf ") + unit;
    return juce::String (v, 1) + " " + unit;
}
} // namespace

FileRender::FileRender (const RenderOptions& o, const juce::File& in, const juce::File& out)
    : options (o), input (in), output (out), target (resolveOutputTarget (out))
{
}

FileRender::~FileRender()
{
    // The order matters: destroying the writer can still write to the stream it owns, and that
    // stream forwards to outFile, so the writer goes first. The staging stream goes before
    // stagingFile for the same reason.
    writer.reset();
    stagingStream.reset();
    outFile.reset();
    stagingFile.reset();
    PendingFiles::remove (pendingSlot);
    PendingFiles::remove (stagingSlot);
    temp.reset(); // deletes the temporary file unless finish moved it into place
    staging.reset();
}

// Must return true before run is called, because run uses the reader, the writer, the play head
// and the processor without checking them. The input and output are checked before the processor
// is built and the temporary file is made, so a refused job costs little. On false, error holds
// the text to show.
bool FileRender::open (juce::String& error)
{
    if (input.isDirectory())
    {
        error = input.getFullPathName() + ": is a folder, not an audio file";
        return false;
    }
    if (! input.existsAsFile())
    {
        error = input.getFullPathName() + ": no such file";
        return false;
    }
    if (! input.hasReadAccess())
    {
        error = input.getFullPathName() + ": cannot be read (permission denied)";
        return false;
    }
    // The readers seek, and opening a pipe with no writer would wait for ever.
    if (! isRegularFile (input))
    {
        error = input.getFullPathName() + ": not a regular file (a pipe or a device); save the audio to a file first";
        return false;
    }

    InputReport report;
    // The limit of 2 makes the reader itself refuse wider files. Fixed two-entry arrays in
    // writeQuantised and writeLoudnessPass rely on there being at most two channels.
    reader = openCheckedReader (input, report, 2);
    for (const auto& w : report.warnings)
        warnings.add (input.getFullPathName() + ": " + w + "; rendering the audio");
    if (reader == nullptr)
    {
        error = input.getFullPathName() + ": " + report.error;
        return false;
    }
    tags = report.tags;

    numChannels = (int) reader->numChannels;
    sampleRate = reader->sampleRate;
    if (numChannels < 1 || numChannels > 2)
    {
        error = input.getFullPathName() + ": has " + juce::String (numChannels) + " channels; only mono and stereo can be rendered";
        return false;
    }
    // Written as a negated range so that a NaN rate fails too. The lower bound of 1000 Hz also
    // keeps the 100 ms window in run at 100 frames or more, so its ring buffer is never empty.
    if (! (sampleRate >= 1000.0 && sampleRate <= 1.0e6) || reader->lengthInSamples < 0)
    {
        error = input.getFullPathName() + ": has no usable sample rate or length";
        return false;
    }

    // A header that claims more than the file holds: a stream written to a pipe, a cut-off copy.
    if (report.claimedFrames > reader->lengthInSamples && reader->lengthInSamples > 0)
        warnings.add (input.getFullPathName() + ": header claims " + seconds ((double) report.claimedFrames / sampleRate)
                      + ", file holds " + seconds ((double) reader->lengthInSamples / sampleRate) + "; rendering what is there");
    inputLength = reader->lengthInSamples;
    if (inputLength == 0)
    {
        error = input.getFullPathName() + ": holds no audio data";
        return false;
    }

    format = findOutputFormat (output);
    if (format == nullptr)
    {
        error = output.getFullPathName() + ": unsupported output type '" + output.getFileExtension() + "' (use " + outputTypeList() + ")";
        return false;
    }
    if (output.isDirectory())
    {
        error = output.getFullPathName() + ": is a folder";
        return false;
    }
    if (! target.getParentDirectory().isDirectory())
    {
        error = output.getFullPathName() + ": cannot write, folder " + target.getParentDirectory().getFullPathName() + " does not exist";
        return false;
    }
    // finish replaces the output, so rendering a file onto itself would destroy the source.
    if (sameFile (input, output))
    {
        error = output.getFullPathName() + ": output is the input file itself";
        return false;
    }
    // An early answer that saves a whole render. finish enforces the rule again while moving the
    // file, since an output can appear in the meantime.
    if (options.noClobber && output.exists())
    {
        error = output.getFullPathName() + ": already exists; not replaced (--no-clobber)";
        return false;
    }

    // A depth of 0 means refused, with the reason already in error; only the path is put in front
    // here. From here on, 32 stands for float samples and anything lower for integer steps.
    bits = chooseOutputBits (options.depth, *reader, *format, error);
    if (bits == 0)
    {
        error = output.getFullPathName() + ": " + error;
        return false;
    }

    processor = std::make_unique<CorvaneProcessor>();
    if (! applySoundOptions (*processor, options, error))
        return false;
    // The channel layout has to be settled before prepareToPlay, where the processor sets itself
    // up for it.
    if (! setProcessorChannels (*processor, numChannels))
    {
        error = input.getFullPathName() + ": the processor refused a " + juce::String (numChannels) + "-channel layout";
        return false;
    }
    playHead = std::make_unique<FixedTempoPlayHead> (options.tempo, sampleRate);
    // The processor keeps only this raw pointer, so playHead must stay alive for as long as blocks
    // are processed.
    processor->setPlayHead (playHead.get());
    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor->prepareToPlay (sampleRate, options.blockSize);

    temp = std::make_unique<PartFile> (target);
    pendingSlot = PendingFiles::add (temp->getFile());
    if (! startWriter())
    {
        // startWriter fails in two ways: the file did not open, or it opened and the format
        // refused this rate, depth or channel count. outFile is set in both cases, which lets the
        // message tell them apart.
        if (! outFile->openedOk())
        {
            error = output.getFullPathName() + ": cannot write (" + describeOpenFailure (outFile->getStatus().getErrorMessage()) + ")";
            return false;
        }
        error = output.getFullPathName() + ": " + format->getFormatName() + " cannot hold "
                + (isLossyOutput (*format) ? juce::String() : juce::String (bits) + "-bit ") + "audio at " + juce::String (sampleRate) + " Hz";
        return false;
    }

    // With a peak limit or a loudness target the gain is known only at the end: the render
    // waits in a float file.
    if (options.peakLimitDb || loudnessMode())
    {
        // Holds the processed audio as headerless interleaved floats. The real writer is already
        // open by now, so an unsupported format is refused before any rendering, but it gets no
        // audio until the second pass.
        staging = std::make_unique<PartFile> (target);
        stagingSlot = PendingFiles::add (staging->getFile());
        stagingFile = std::make_unique<CheckedFileStream> (staging->getFile());
        if (! stagingFile->openedOk())
        {
            error = output.getFullPathName() + ": cannot write beside it (" + describeOpenFailure (stagingFile->getStatus().getErrorMessage()) + ")";
            return false;
        }
        stagingStream = stagingFile->createWriterStream();
    }

    // One buffer serves the render, the tail and the second pass. Each of those loops caps its
    // step at blockSize, so it never has to grow.
    buffer.setSize (numChannels, options.blockSize);
    inputMeter.prepare (numChannels, sampleRate, options.blockSize, ! options.quiet);
    // In loudness mode both measurements are on even with the quiet option, because applyLoudness
    // takes its gain from this meter's loudness and decides on limiting from its true peak.
    outputMeter.prepare (numChannels, sampleRate, options.blockSize, ! options.quiet || loudnessMode(), loudnessMode());
    return true;
}

// Called by open, and again by applyLoudness when the file has to be written anew. The previous
// writer must be gone and outFile closed by then, as both are replaced here.
bool FileRender::startWriter()
{
    outFile = std::make_unique<CheckedFileStream> (temp->getFile());
    if (! outFile->openedOk())
        return false;
    writer = createOutputWriter (*format, outFile->createWriterStream(), sampleRate, numChannels, bits, tags, options.quality);
    return writer != nullptr;
}

void FileRender::processBlock (juce::AudioBuffer<float>& block, int numSamples, juce::int64 position)
{
    // Refers to the block's own memory, so the processor works in place, and trims the length for
    // a short last block: 1000 frames at a block size of 512 arrive as 512 and then 488.
    juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, numSamples);
    playHead->setSamplePosition (position);
    processor->processBlock (view, midi);
}

// False stops the render, either for a failed write or for a non-finite sample; invalidAt tells
// finish which of the two it was.
bool FileRender::deliverBlock (juce::AudioBuffer<float>& block, int numSamples)
{
    if (numSamples <= 0)
        return true;
    if (const int bad = firstNonFinite (block, numSamples); bad >= 0)
    {
        // Counted in output frames, tail included: with 1024 frames delivered and frame 5 of this
        // block bad, it is 1029.
        invalidAt = written + bad;
        return false;
    }
    // Measures before any final gain, which is why applyPeakLimit can derive the gain from this
    // peak and getSummary has to add the gain afterwards.
    outputMeter.add (block, numSamples);
    written += numSamples;

    if (stagingStream == nullptr)
        return writeBlock (block, numSamples);

    // Samples are interleaved frame by frame. writeFloat stores little-endian, which is why the
    // passes that read the file back swap on big-endian machines.
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
            if (! stagingStream->writeFloat (block.getSample (ch, i)))
                return false;
    return true;
}

bool FileRender::writeBlock (juce::AudioBuffer<float>& block, int numSamples)
{
    // The gain stays 1 unless applyPeakLimit lowered it. It is applied in place, so the block no
    // longer holds the processor's output afterwards.
    if (gain != 1.0f)
        block.applyGain (0, numSamples, gain);

    // Integer formats hold nothing beyond full scale: count what they clip.
    if (bits < 32)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* data = block.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                const auto magnitude = std::abs (data[i]);
                // Counts samples, not frames: a stereo frame over full scale in both channels adds
                // 2. Exactly 1.0 is not counted.
                if (magnitude > 1.0f)
                {
                    ++clipped;
                    peakBeforeClipping = juce::jmax (peakBeforeClipping, magnitude);
                }
            }
        }
    }
    return writer->writeFromAudioSampleBuffer (block, 0, numSamples);
}

bool FileRender::applyPeakLimit()
{
    // The stream forwards to stagingFile, so it goes first. The close then reports any staging
    // write that failed, before a damaged file is read back.
    stagingStream.reset();
    if (stagingFile->close().failed())
        return false;

    const auto limit = juce::Decibels::decibelsToGain ((float) *options.peakLimitDb);
    const auto peak = outputMeter.getPeak();
    // Only ever lowers the level. A limit of -1 dB is about 0.891, so a peak of 1.2 gives a gain
    // of about 0.743, while a peak of 0.5 leaves it at 1.
    gain = peak > limit ? limit / peak : 1.0f;

    juce::FileInputStream in (staging->getFile());
    if (! in.openedOk())
        return false;
    std::vector<float> frames ((size_t) (options.blockSize * numChannels));
    for (juce::int64 pos = 0; pos < written;)
    {
        if (PendingFiles::stopRequested())
            return false;
        const int n = (int) juce::jmin ((juce::int64) options.blockSize, written - pos);
        const auto bytes = (int) ((size_t) (n * numChannels) * sizeof (float));
        // The staging file must hold exactly `written` frames, so a short read is a failure and
        // not the end of the audio.
        if (in.read (frames.data(), bytes) != bytes)
            return false;
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.setSample (ch, i, juce::ByteOrder::swapIfBigEndian (frames[(size_t) (i * numChannels + ch)]));
        if (! writeBlock (buffer, n))
            return false;
        pos += n;
        progress.store (0.8f + 0.2f * (float) ((double) pos / (double) written), std::memory_order_relaxed);
    }
    return true;
}

// The samples as the file will hold them: an integer format's are rounded here (the framework
// would truncate), so that what is measured is what is written.
bool FileRender::writeQuantised (float* const* channels, int numSamples)
{
    // writeLoudnessPass passes zero frames when a whole block falls within the limiter's delay.
    if (numSamples <= 0)
        return true;
    if (bits >= 32 || writer->isFloatingPoint())
    {
        writtenMeter.add (channels, numSamples);
        juce::AudioBuffer<float> view (channels, numChannels, numSamples);
        return writer->writeFromAudioSampleBuffer (view, 0, numSamples);
    }

    // For 16 bits the scale is 32768 and the shift 16.
    const double scale = (double) (1 << (bits - 1));
    const int shift = 32 - bits;
    const int* rows[2] = {};
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& q = quantised[ch];
        q.resize ((size_t) numSamples);
        float* x = channels[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            // At 16 bits 0.5 becomes 16384 and -1.0 becomes -32768, which fits. 1.0 becomes 32768,
            // one step too high, so it counts as clipped and is held at 32767. The test comes
            // after rounding, so a value just under 1.0 that rounds up is counted too.
            auto v = std::lround ((double) x[i] * scale);
            if (v >= (long) scale || v < -(long) scale)
            {
                ++clipped;
                peakBeforeClipping = juce::jmax (peakBeforeClipping, std::abs (x[i]));
                v = juce::jlimit (-(long) scale, (long) scale - 1, v);
            }
            // The writer takes integers aligned to the top of 32 bits, whatever the depth. The
            // shift is done unsigned because shifting a negative signed value left was undefined
            // before C++20.
            q[(size_t) i] = (int) ((unsigned int) v << shift);
            // The rounded value goes back into the caller's buffer so that writtenMeter below
            // measures what the file holds.
            x[i] = (float) ((double) v / scale);
        }
        rows[ch] = q.data();
    }
    writtenMeter.add (channels, numSamples);
    return writer->write (rows, numSamples);
}

// Writes the complete output once from the staging file, applying loudnessGain and then, if asked,
// the limiter. It can be repeated: the meter, the limiter and the read position all start afresh,
// and the staging file is not changed.
bool FileRender::writeLoudnessPass (float threshold, bool limit)
{
    writtenMeter.prepare (numChannels, sampleRate, options.blockSize, true, true);
    TruePeakLimiter limiter;
    int skip = 0;
    if (limit)
    {
        limiter.prepare (numChannels, sampleRate, threshold);
        skip = limiter.getLatency();
    }

    juce::FileInputStream in (staging->getFile());
    if (! in.openedOk())
        return false;
    std::vector<float> frames ((size_t) (options.blockSize * numChannels));
    float* const* rows = buffer.getArrayOfWritePointers();
    float* shifted[2] = {};
    // The limiter delays its output by skip frames, so as many extra frames are fed in and the
    // first skip frames are dropped. With 1000 frames written and a delay of 64, 1064 go in and
    // 1000 come out, aligned with the render.
    const juce::int64 total = written + skip;
    for (juce::int64 pos = 0; pos < total;)
    {
        if (PendingFiles::stopRequested())
            return false;
        const int n = (int) juce::jmin ((juce::int64) options.blockSize, total - pos);
        // Frames of this block that still come from the file; the rest are zeros. In the same
        // example with blocks of 512, the three blocks take 512, 488 and 0 frames from the file
        // and 0, 24 and 40 zeros.
        const int fromFile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, written - pos);
        const auto bytes = (int) ((size_t) (fromFile * numChannels) * sizeof (float));
        if (fromFile > 0 && in.read (frames.data(), bytes) != bytes)
            return false;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            for (int i = 0; i < fromFile; ++i)
                rows[ch][i] = juce::ByteOrder::swapIfBigEndian (frames[(size_t) (i * numChannels + ch)]) * loudnessGain;
            std::fill (rows[ch] + fromFile, rows[ch] + n, 0.0f); // what flushes the limiter's delay
        }
        if (limit)
            limiter.process (rows, n);
        // The delay can be longer than a block, so what is left of skip carries over to the next
        // one.
        const int drop = juce::jmin (n, skip);
        skip -= drop;
        for (int ch = 0; ch < numChannels; ++ch)
            shifted[ch] = rows[ch] + drop;
        if (! writeQuantised (shifted, n - drop))
            return false;
        pos += n;
        progress.store (0.8f + 0.2f * (float) ((double) pos / (double) total), std::memory_order_relaxed);
    }
    writtenMeter.finish();
    limiterGain = limit ? limiter.getSmallestGain() : 1.0f;
    return true;
}

// Measures the staged render, works out one gain for the whole file, then writes it, again with a
// lower limiter threshold if the true peak ends up over the ceiling.
bool FileRender::applyLoudness()
{
    stagingStream.reset();
    if (stagingFile->close().failed())
        return false;
    outputMeter.finish();

    const auto measured = outputMeter.getIntegratedLufs();
    auto gainDb = *options.loudnessLufs - measured;
    // Silence has no finite loudness, so it is caught before its gain is used. For a target of -14
    // LUFS, a render at -20 gets +6 dB, while one at -40 would need +26 dB and is left alone. The
    // true-peak ceiling still applies then.
    if (! std::isfinite (measured) || gainDb > 20.0)
    {
        warnings.add (input.getFullPathName() + ": the render measures " + formatDb (measured, "LUFS") + "; reaching "
                      + juce::String (*options.loudnessLufs, 1) + " LUFS would take more than +20 dB (silence or noise?), so its level is left as it is");
        gainDb = 0.0;
        loudnessRefused = true;
    }
    // The low floor matters because decibelsToGain by default turns anything at or below -100 dB
    // into zero.
    loudnessGain = juce::Decibels::decibelsToGain ((float) gainDb, -1000.0f);

    // Rounding to the format's steps moves a true peak by less than one step; two keep it
    // under, and 0.001 dB more covers the float arithmetic of the gain.
    const auto ceiling = (float) std::pow (10.0, options.truePeakDb / 20.0);
    const float step = bits < 32 ? 1.0f / (float) (1 << (bits - 1)) : 0.0f;
    // For a -1 dBTP ceiling at 16 bits: the ceiling is 0.89125, a step is 0.0000305, and the
    // threshold comes to about 0.89108.
    auto threshold = ceiling * 0.99988f - 2.0f * step;
    // When the gain alone keeps the peak low enough, the limiter is left out and the audio is only
    // scaled.
    bool limit = outputMeter.getTruePeak() * loudnessGain > threshold;

    // The limiter's gain moves within its interpolator's reach, which can leave a peak a
    // hair above its threshold: the file is measured, and written again lower if it must.
    for (int attempt = 0;; ++attempt)
    {
        if (! writeLoudnessPass (threshold, limit))
            return false;
        const auto peak = writtenMeter.getTruePeak();
        // Four passes at most. The last is kept even if it is still over the ceiling, with a
        // warning below.
        if (peak <= ceiling || attempt == 3)
        {
            const auto reached = writtenMeter.getIntegratedLufs();
            if (! loudnessRefused && std::isfinite (reached) && reached < *options.loudnessLufs - 0.5)
                warnings.add (output.getFullPathName() + ": " + formatDb (reached, "LUFS") + ", "
                              + juce::String (*options.loudnessLufs - reached, 1) + " LU under the target: the limiter held the peaks under "
                              + juce::String (options.truePeakDb, 1) + " dBTP (a higher --true-peak or a lower target avoids this)");
            if (peak > ceiling)
                warnings.add (output.getFullPathName() + ": true peak " + formatDb (writtenMeter.getTruePeakDb(), "dBTP") + ", above the "
                              + juce::String (options.truePeakDb, 1) + " dBTP ceiling");
            return true;
        }
        // The writer finishes its file through outFile, so it has to go before the close, and both
        // before startWriter begins again.
        writer.reset();
        if (outFile->close().failed() || ! startWriter())
            return false;
        // Lowers the threshold by the measured overshoot and 0.1 % more: a peak of 0.9 against a
        // ceiling of 0.89125 takes 0.89108 down to about 0.8815.
        threshold *= 0.999f * ceiling / peak;
        limit = true;
        // The next pass writes the whole file again, so clipping counted in the rejected one must
        // not be reported.
        clipped = 0;
        peakBeforeClipping = 0.0f;
    }
}

// Needs a successful open. progress can be read from another thread meanwhile.
void FileRender::run()
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const int blockSize = options.blockSize;
    juce::int64 pos = 0;
    // With a peak limit, the pass that applies the gain takes the last part of the bar.
    const float renderShare = stagingStream != nullptr ? 0.8f : 1.0f;

    while (pos < inputLength && ! writeFailed && ! PendingFiles::stopRequested())
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, inputLength - pos);
        reader->read (&buffer, 0, n, pos, true, true);
        if (const int bad = firstNonFinite (buffer, n); bad >= 0)
        {
            // Stops before the processor sees the block, so that finish blames the input and not
            // the chain.
            invalidInputAt = pos + bad;
            break;
        }
        inputMeter.add (buffer, n);
        processBlock (buffer, n, pos);
        writeFailed = ! deliverBlock (buffer, n);
        pos += n;
        progress.store (renderShare * (float) ((double) pos / (double) inputLength), std::memory_order_relaxed);
    }

    // The tail: silence in, whatever the reverb and delay still have, out.
    if (invalidInputAt >= 0)
        writeFailed = true;

    const bool automatic = ! options.tailSeconds.has_value();
    const auto tailLimit = (juce::int64) std::llround ((automatic ? options.maxTailSeconds : *options.tailSeconds) * sampleRate);
    // At 48 kHz this is 4800 frames.
    const auto quietNeeded = (juce::int64) std::llround (quietSeconds * sampleRate);
    juce::int64 tail = 0, quietRun = 0;
    bool quietReached = false;
    std::vector<float> recentLevels (automatic ? (size_t) quietNeeded : 0, 0.0f); // the last 100 ms, as a ring

    while (tail < tailLimit && ! writeFailed && ! quietReached && ! PendingFiles::stopRequested())
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, tailLimit - tail);
        // The buffer still holds the last output, which would otherwise be fed back in as input.
        buffer.clear();
        processBlock (buffer, n, pos + tail);

        int keep = n;
        if (automatic)
        {
            for (int i = 0; i < n; ++i)
            {
                float level = 0.0f;
                for (int ch = 0; ch < numChannels; ++ch)
                    level = juce::jmax (level, std::abs (buffer.getSample (ch, i)));
                // Each frame overwrites the one from 100 ms earlier, so the ring ends up with the
                // latest window however the blocks fall. The level is the louder of the channels.
                recentLevels[(size_t) ((tail + i) % quietNeeded)] = level;
                // The run carries over from block to block, and a single louder frame starts it
                // again.
                quietRun = level < quietLevel ? quietRun + 1 : 0;
                if (quietRun >= quietNeeded)
                {
                    // Cuts inside the block, so the tail's length does not depend on the block
                    // size. The quiet stretch itself is kept: at 48 kHz, silence from tail frame
                    // 10000 on ends the tail at 14800 frames.
                    keep = i + 1;
                    quietReached = true;
                    break;
                }
            }
        }

        writeFailed = ! deliverBlock (buffer, keep);
        tail += keep;
    }

    if (automatic && ! quietReached && ! writeFailed && tailLimit > 0)
    {
        // Slots never reached stay 0, so a cap shorter than 100 ms works too. A tail cut between
        // -90 and -70 dBFS gives no warning.
        const auto last = *std::max_element (recentLevels.begin(), recentLevels.end());
        if (last >= audibleTailLevel)
            warnings.add (input.getFullPathName() + ": the tail was cut at the " + juce::String (options.maxTailSeconds, 1)
                          + " s cap while still at " + formatDb (toDb (last), "dBFS") + " (see --max-tail)");
    }

    // A loudness target takes precedence when a peak limit is set as well.
    if (stagingStream != nullptr && ! writeFailed)
        writeFailed = loudnessMode() ? ! applyLoudness() : ! applyPeakLimit();

    renderSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    progress.store (1.0f);
    // Stored last, so that a thread that sees done also sees the results written before it.
    done.store (true);
}

bool FileRender::finish (juce::String& error)
{
    writer.reset(); // completes the header
    // outFile is still null when open failed early. The close comes before the checks below
    // because its result is one of them.
    const auto closed = outFile != nullptr ? outFile->close() : juce::Result::fail ("not opened");

    // Tested first because a stop during the second pass also sets writeFailed, which would read
    // as a disk error. The two sample checks precede the write check for the same reason.
    if (PendingFiles::stopRequested())
    {
        error = output.getFullPathName() + ": interrupted; nothing written";
        return false;
    }

    if (invalidInputAt >= 0)
    {
        error = input.getFullPathName() + ": holds invalid (non-finite) samples at " + juce::String ((double) invalidInputAt / sampleRate, 3) + " s; nothing written";
        return false;
    }
    if (invalidAt >= 0)
    {
        error = input.getFullPathName() + ": the chain produced invalid (non-finite) samples at "
                + juce::String ((double) invalidAt / sampleRate, 3) + " s at " + juce::String (juce::roundToInt (sampleRate)) + " Hz; nothing written";
        return false;
    }
    if (writeFailed || closed.failed())
    {
        const auto reason = closed.failed() ? closed.getErrorMessage() : juce::String ("disk full?");
        error = output.getFullPathName() + ": writing failed (" + reason + "); nothing written";
        return false;
    }

    if (options.noClobber)
    {
        // Moved only where nothing is: an output that appeared meanwhile is kept.
        const auto to = output.getFullPathName();
        // The path for the message is fetched beforehand, so that no other file call comes between
        // a failed move and the reading of errno.
        if (moveWithoutReplacing (temp->getFile(), target))
            temp->release();
        else
        {
            error = to + (errno == EEXIST ? juce::String (": already exists; not replaced (--no-clobber)") : ": cannot be written (" + juce::String (std::strerror (errno)) + ")");
            return false;
        }
    }
    else if (! temp->replaceTarget())
    {
        error = output.getFullPathName() + ": cannot be replaced (" + juce::String (std::strerror (errno)) + ")";
        return false;
    }
    PendingFiles::remove (pendingSlot);
    // The slot has been given back; the destructor passes this member to remove again.
    pendingSlot = -1;

    if (clipped > 0)
        warnings.add (output.getFullPathName() + ": " + juce::String (clipped) + " samples clipped at " + juce::String (bits)
                      + "-bit full scale (peak +" + juce::String (toDb (peakBeforeClipping), 1) + " dBFS); "
                      + (findOutputFormat (output)->getPossibleBitDepths().contains (32) ? "use --bits 32f or lower the output"
                                                                                         : "use a .wav output with --bits 32f or lower the output"));
    return true;
}

// Meaningful once run has completed, as it reports the final gain, meters and frame counts.
juce::String FileRender::getSummary (const juce::String& soundDescription) const
{
    const double inSeconds = (double) inputLength / sampleRate;
    // Whatever was delivered beyond the input is tail: 480000 frames in and 528000 written at 48
    // kHz read as 10.00 s + 1.00 s.
    const double tailSeconds = (double) (written - inputLength) / sampleRate;
    const double audioSeconds = (double) written / sampleRate;
    const auto speed = renderSeconds > 0.0 ? audioSeconds / renderSeconds : 0.0;
    // outputMeter saw the audio before this gain, so the gain in dB is added to its peak and
    // loudness below. In loudness mode writtenMeter already measured the finished samples and
    // needs no correction.
    const auto gainDb = (double) toDb (gain);
    const auto channelNote = numChannels == 1 ? " (mono)" : "";

    juce::String depth = bits == 32 ? juce::String ("32-bit float") : juce::String (bits) + "-bit";
    if (format != nullptr && isLossyOutput (*format))
        depth = "Ogg Vorbis quality " + juce::String (options.quality);

    juce::String s;
    s << input.getFileName() << " -> " << output.getFullPathName() << "\n"
      << "  sound    " << soundDescription << "\n"
      << "  duration " << juce::String (inSeconds, 2) << " s + " << juce::String (tailSeconds, 2) << " s tail, "
      << juce::String (juce::roundToInt (sampleRate)) << " Hz, " << (numChannels == 1 ? "mono" : "stereo") << ", " << depth << "\n"
      << "  input   peak " << formatDb (inputMeter.getPeakDb(), "dBFS").paddedLeft (' ', 11)
      << "   loudness " << formatDb (inputMeter.getIntegratedLufs(), "LUFS") << channelNote << "\n"
      << "  output  peak " << formatDb (loudnessMode() ? writtenMeter.getPeakDb() : outputMeter.getPeakDb() + gainDb, "dBFS").paddedLeft (' ', 11)
      << "   loudness " << formatDb (loudnessMode() ? writtenMeter.getIntegratedLufs() : outputMeter.getIntegratedLufs() + gainDb, "LUFS") << channelNote << "\n";
    if (options.peakLimitDb)
        s << "  peak limit " << juce::String (*options.peakLimitDb, 1) << " dBFS: gain " << juce::String (gainDb, 2) << " dB\n";
    if (loudnessMode())
    {
        // limiterGain is the deepest reduction of the last pass: 0.8 prints as "-1.94 dB at most",
        // and 1 as "idle".
        const auto loudGainDb = (double) toDb (loudnessGain);
        s << "  target   " << juce::String (*options.loudnessLufs, 1) << " LUFS, true peak at most " << juce::String (options.truePeakDb, 1)
          << " dBTP: gain " << (loudnessRefused ? juce::String ("none (refused)") : (loudGainDb >= 0.0 ? "+" : "") + juce::String (loudGainDb, 2) + " dB")
          << ", limiter " << (limiterGain < 1.0f ? "-" + juce::String (-toDb (limiterGain), 2) + " dB at most" : juce::String ("idle")) << "\n"
          << "  written  loudness " << formatDb (writtenMeter.getIntegratedLufs(), "LUFS") << ", range " << formatDb (writtenMeter.getLoudnessRange(), "LU")
          << ", true peak " << formatDb (writtenMeter.getTruePeakDb(), "dBTP") << channelNote << "\n";
    }
    if (clipped > 0)
        s << "  clipped  " << juce::String (clipped) << " samples\n";
    s << "  rendered in " << juce::String (renderSeconds, 2) << " s, " << juce::String (speed, 1) << "x real time\n";
    return s;
}
} // namespace corvane
