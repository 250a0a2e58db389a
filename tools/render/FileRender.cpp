#include "tools/render/FileRender.h"

#include "tools/render/AudioFileIO.h"
#include "tools/render/PendingFiles.h"
#include "tools/render/ProcessorSetup.h"

#include <sys/stat.h>

namespace corvane
{
namespace
{
// The automatic tail ends once the output has stayed below -90 dBFS for 100 ms.
constexpr float quietLevel = 3.16227766e-5f;
constexpr double quietSeconds = 0.1;

bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    struct stat sa {}, sb {};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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

juce::String formatDb (double v, const char* unit)
{
    if (std::isnan (v))
        return "n/a";
    if (! std::isfinite (v))
        return juce::String ("-inf ") + unit;
    return juce::String (v, 1) + " " + unit;
}
} // namespace

FileRender::FileRender (const RenderOptions& o, const juce::File& in, const juce::File& out)
    : options (o), input (in), output (out)
{
}

FileRender::~FileRender()
{
    writer.reset();
    PendingFiles::remove (pendingSlot);
    temp.reset(); // deletes the temporary file unless finish moved it into place
}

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

    reader.reset (renderFormats().createReaderFor (input));
    if (reader == nullptr)
    {
        error = input.getFullPathName() + ": not a readable audio file (WAV or AIFF)";
        return false;
    }

    numChannels = (int) reader->numChannels;
    sampleRate = reader->sampleRate;
    inputLength = reader->lengthInSamples;
    if (numChannels < 1 || numChannels > 2)
    {
        error = input.getFullPathName() + ": has " + juce::String (numChannels) + " channels; only mono and stereo can be rendered";
        return false;
    }
    if (! (sampleRate >= 1000.0 && sampleRate <= 1.0e6) || inputLength < 0)
    {
        error = input.getFullPathName() + ": has no usable sample rate or length";
        return false;
    }

    auto* format = findOutputFormat (output);
    if (format == nullptr)
    {
        error = output.getFullPathName() + ": unsupported output type '" + output.getFileExtension() + "' (use .wav, .aif or .aiff)";
        return false;
    }
    if (output.isDirectory())
    {
        error = output.getFullPathName() + ": is a folder";
        return false;
    }
    if (! output.getParentDirectory().isDirectory())
    {
        error = output.getFullPathName() + ": cannot write, folder " + output.getParentDirectory().getFullPathName() + " does not exist";
        return false;
    }
    if (sameFile (input, output))
    {
        error = output.getFullPathName() + ": output is the input file itself";
        return false;
    }

    bits = chooseOutputBits (options.depth, *reader, *format, error);
    if (bits == 0)
    {
        error = output.getFullPathName() + ": " + error;
        return false;
    }

    processor = std::make_unique<CorvaneProcessor>();
    if (! applySoundOptions (*processor, options, error))
        return false;
    if (! setProcessorChannels (*processor, numChannels))
    {
        error = input.getFullPathName() + ": the processor refused a " + juce::String (numChannels) + "-channel layout";
        return false;
    }
    playHead = std::make_unique<FixedTempoPlayHead> (options.tempo, sampleRate);
    processor->setPlayHead (playHead.get());
    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor->prepareToPlay (sampleRate, options.blockSize);

    temp = std::make_unique<juce::TemporaryFile> (output, juce::TemporaryFile::useHiddenFile);
    pendingSlot = PendingFiles::add (temp->getFile());

    auto stream = std::make_unique<juce::FileOutputStream> (temp->getFile());
    if (! stream->openedOk())
    {
        error = output.getFullPathName() + ": cannot write (" + stream->getStatus().getErrorMessage() + ")";
        return false;
    }
    writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));
    if (writer == nullptr)
    {
        error = output.getFullPathName() + ": " + format->getFormatName() + " cannot hold " + juce::String (bits)
                + "-bit audio at " + juce::String (sampleRate) + " Hz";
        return false;
    }
    stream.release(); // the writer owns it now

    buffer.setSize (numChannels, options.blockSize);
    inputMeter.prepare (numChannels, sampleRate, options.blockSize);
    outputMeter.prepare (numChannels, sampleRate, options.blockSize);
    return true;
}

void FileRender::processBlock (juce::AudioBuffer<float>& block, int numSamples, juce::int64 position)
{
    juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, numSamples);
    playHead->setSamplePosition (position);
    processor->processBlock (view, midi);
}

bool FileRender::writeBlock (const juce::AudioBuffer<float>& block, int numSamples)
{
    if (numSamples <= 0)
        return true;
    if (const int bad = firstNonFinite (block, numSamples); bad >= 0)
    {
        invalidAt = written + bad;
        return false;
    }
    outputMeter.add (block, numSamples);
    if (! writer->writeFromAudioSampleBuffer (block, 0, numSamples))
        return false;
    written += numSamples;
    return true;
}

void FileRender::run()
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const int blockSize = options.blockSize;
    juce::int64 pos = 0;

    while (pos < inputLength && ! writeFailed)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, inputLength - pos);
        reader->read (&buffer, 0, n, pos, true, true);
        if (const int bad = firstNonFinite (buffer, n); bad >= 0)
        {
            invalidInputAt = pos + bad;
            break;
        }
        inputMeter.add (buffer, n);
        processBlock (buffer, n, pos);
        writeFailed = ! writeBlock (buffer, n);
        pos += n;
        progress.store ((float) ((double) pos / (double) inputLength), std::memory_order_relaxed);
    }

    // The tail: silence in, whatever the reverb and delay still have, out.
    if (invalidInputAt >= 0)
        writeFailed = true;

    const bool automatic = ! options.tailSeconds.has_value();
    const auto tailLimit = (juce::int64) std::llround ((automatic ? processor->getTailLengthSeconds() : *options.tailSeconds) * sampleRate);
    const auto quietNeeded = (juce::int64) std::llround (quietSeconds * sampleRate);
    juce::int64 tail = 0, quietRun = 0;

    while (tail < tailLimit && ! writeFailed)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, tailLimit - tail);
        buffer.clear();
        processBlock (buffer, n, pos + tail);

        int keep = n;
        bool quietReached = false;
        if (automatic)
        {
            for (int i = 0; i < n; ++i)
            {
                float level = 0.0f;
                for (int ch = 0; ch < numChannels; ++ch)
                    level = juce::jmax (level, std::abs (buffer.getSample (ch, i)));
                quietRun = level < quietLevel ? quietRun + 1 : 0;
                if (quietRun >= quietNeeded)
                {
                    keep = i + 1;
                    quietReached = true;
                    break;
                }
            }
        }

        writeFailed = ! writeBlock (buffer, keep);
        tail += keep;
        if (quietReached)
            break;
    }

    renderSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    progress.store (1.0f);
    done.store (true);
}

bool FileRender::finish (juce::String& error)
{
    if (writer != nullptr)
        writer->flush();
    writer.reset(); // completes the header and closes the file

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
    if (writeFailed || temp == nullptr)
    {
        error = output.getFullPathName() + ": writing failed (disk full?)";
        return false;
    }
    if (! temp->overwriteTargetFileWithTemporary())
    {
        error = output.getFullPathName() + ": cannot be replaced";
        return false;
    }
    PendingFiles::remove (pendingSlot);
    pendingSlot = -1;
    return true;
}

juce::String FileRender::getSummary() const
{
    const double seconds = (double) inputLength / sampleRate;
    const double tailSeconds = (double) (written - inputLength) / sampleRate;
    const double audioSeconds = (double) written / sampleRate;
    const auto speed = renderSeconds > 0.0 ? audioSeconds / renderSeconds : 0.0;

    juce::String depth = bits == 32 ? juce::String ("32-bit float") : juce::String (bits) + "-bit";

    juce::String s;
    s << input.getFileName() << " -> " << output.getFullPathName() << "\n"
      << "  duration " << juce::String (seconds, 2) << " s + " << juce::String (tailSeconds, 2) << " s tail, "
      << juce::String (juce::roundToInt (sampleRate)) << " Hz, " << (numChannels == 1 ? "mono" : "stereo") << ", " << depth << "\n"
      << "  input   peak " << formatDb (inputMeter.getPeakDb(), "dBFS").paddedLeft (' ', 11)
      << "   loudness " << formatDb (inputMeter.getIntegratedLufs(), "LUFS") << "\n"
      << "  output  peak " << formatDb (outputMeter.getPeakDb(), "dBFS").paddedLeft (' ', 11)
      << "   loudness " << formatDb (outputMeter.getIntegratedLufs(), "LUFS") << "\n"
      << "  rendered in " << juce::String (renderSeconds, 2) << " s, " << juce::String (speed, 1) << "x real time\n";
    return s;
}
} // namespace corvane
