#pragma once

// The renderer's audio input path on arbitrary bytes: the chunk walk, the framework's readers
// behind it, and a read of every frame, as a render reads them.

#include "fuzz/FuzzChecks.h"
#include "tools/render/AudioInput.h"

namespace corvane::fuzz
{
inline juce::String checkAudioInput (FuzzTarget& target, const void* data, size_t size)
{
    juce::ignoreUnused (target);
    InputReport report;
    auto reader = openCheckedReader (std::make_unique<juce::MemoryInputStream> (data, size, false), report, 2);
    if (reader == nullptr)
        return report.error.isEmpty() ? juce::String ("refused without a reason") : juce::String();
    if (report.error.isNotEmpty())
        return "a reader and an error: " + report.error;
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return "a reader for " + juce::String (reader->numChannels) + " channels";
    if (reader->lengthInSamples < 0)
        return "a negative length";

    // Uncompressed samples cannot outnumber the bytes that hold them.
    const bool chunked = report.formatName == "WAV" || report.formatName == "AIFF";
    if (chunked && reader->lengthInSamples > (juce::int64) size)
        return "claims " + juce::String (reader->lengthInSamples) + " frames in " + juce::String ((juce::int64) size) + " bytes";

    constexpr int block = 4096;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, block);
    for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += block)
    {
        const int n = (int) juce::jmin ((juce::int64) block, reader->lengthInSamples - pos);
        if (! reader->read (&buffer, 0, n, pos, true, true))
            break; // a stream that ends early (a cut MP3): the reader has filled the rest with silence
        if (! reader->usesFloatingPointData)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                    if (! (std::abs (buffer.getSample (ch, i)) <= 1.0f))
                        return "an integer sample beyond full scale at frame " + juce::String (pos + i);
    }
    return {};
}
} // namespace corvane::fuzz
