#include "tools/render/AudioFileIO.h"

namespace corvane
{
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

    const int inBits = (int) input.bitsPerSample;
    if (input.usesFloatingPointData || inBits > 24)
        return canFloat ? 32 : 24;
    if (possible.contains (inBits))
        return inBits;
    return inBits < 16 ? 16 : 24;
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits, juce::String& error)
{
    auto* format = findOutputFormat (file);
    if (format == nullptr)
    {
        error = "unsupported file type " + file.getFileExtension();
        return false;
    }

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write " + juce::String (bits) + "-bit " + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz";
        return false;
    }
    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
    {
        error = "write failed: " + file.getFullPathName();
        return false;
    }
    return true;
}

bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, int& bits, bool& isFloat)
{
    std::unique_ptr<juce::AudioFormatReader> reader (renderFormats().createReaderFor (file));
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
