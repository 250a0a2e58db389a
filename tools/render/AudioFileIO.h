#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "tools/render/AudioInput.h"
#include "tools/render/RenderOptions.h"

namespace corvane
{
// The formats outputs can be written in: WAV and AIFF, FLAC and Ogg Vorbis where the build has them.
// Inputs are opened by content with openCheckedReader.
juce::AudioFormatManager& renderFormats();

// The output format for a file's extension, or nullptr.
juce::AudioFormat* findOutputFormat (const juce::File& file);

// The output extensions this build writes, for messages.
juce::String outputTypeList();

// Lossy outputs (Ogg Vorbis) take float samples and have no bit depth to choose.
bool isLossyOutput (const juce::AudioFormat& format);

// Writer bit depth for the output (32 means 32-bit float in WAV), or 0 with an error line.
int chooseOutputBits (OutputDepth depth, const juce::AudioFormatReader& input, juce::AudioFormat& format, juce::String& error);

// A writer that owns stream. 32-bit WAV is float with the extended format chunk and the
// "fact" chunk that readers expect of non-PCM data; the rest is the framework's writer. The tags
// go where the format keeps them (WAV LIST INFO, FLAC and Ogg comments); quality is Ogg Vorbis's
// 0 to 10.
std::unique_ptr<juce::AudioFormatWriter> createOutputWriter (juce::AudioFormat& format, std::unique_ptr<juce::OutputStream> stream,
                                                             double sampleRate, int numChannels, int bits, const AudioTags& tags = {},
                                                             int quality = 6);

// Writes a whole buffer; used by the voice generator and the tests.
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits, juce::String& error,
                     const AudioTags& tags = {});

// Reads a whole file, or returns false.
bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, int& bits, bool& isFloat);
} // namespace corvane
