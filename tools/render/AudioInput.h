#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <utility>
#include <vector>

namespace corvane
{
// Text tags in the portable Vorbis-comment spelling ("TITLE", "ARTIST", ...), in file order.
using AudioTags = std::vector<std::pair<juce::String, juce::String>>;

// What opening an input found out, whether or not it opened.
struct InputReport
{
    juce::String formatName;         // "WAV", "AIFF", "FLAC", "Ogg Vorbis", "MP3"; empty when unknown
    juce::String error;              // why no reader was made: one line, without the file's name
    juce::StringArray warnings;      // damaged metadata that was left out, without the file's name
    juce::int64 claimedFrames = -1;  // what the header claims, when it claims more than the file holds
    juce::int64 numChannels = -1;    // as the header says, before any check
    AudioTags tags;
};

// A reader for whatever the stream holds, whatever its name says, or nullptr with report.error.
// WAV and AIFF are walked chunk by chunk first: a chunk that claims more than the stream holds
// or more entries than fit in it refuses the file, or, after complete audio data, is left out
// with a warning. The framework's reader then sees only a plain header and the audio data, never
// the metadata. FLAC and Ogg Vorbis are decoded once to find the length they really hold. Nothing
// is allocated in proportion to a size a header claims. maxChannels > 0 refuses more channels.
std::unique_ptr<juce::AudioFormatReader> openCheckedReader (std::unique_ptr<juce::InputStream> stream, InputReport& report,
                                                            int maxChannels = 0);

// The same for a file.
std::unique_ptr<juce::AudioFormatReader> openCheckedReader (const juce::File& file, InputReport& report, int maxChannels = 0);

// The tags as WAV LIST INFO chunk items, keyed as the framework's WAV writer takes them.
juce::StringPairArray tagsAsWavInfo (const AudioTags& tags);
} // namespace corvane
