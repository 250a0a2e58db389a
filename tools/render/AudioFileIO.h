#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "tools/render/RenderOptions.h"

namespace corvane
{
// The formats the shared library is built with: WAV and AIFF.
juce::AudioFormatManager& renderFormats();

// The output format for a file's extension, or nullptr.
juce::AudioFormat* findOutputFormat (const juce::File& file);

// A reader for whatever the file holds, whatever its name says; nullptr when no format reads it.
std::unique_ptr<juce::AudioFormatReader> openAudioReader (const juce::File& file);

// Sample frames the file really holds: at most what its header claims, less when the data
// stops early (a streamed WAV's header claims the largest size it can; a copy may be cut
// short). -1 when the layout is not one this knows.
juce::int64 framesPresent (const juce::File& file, const juce::AudioFormatReader& reader);

// Writer bit depth for the output (32 means 32-bit float in WAV), or 0 with an error line.
int chooseOutputBits (OutputDepth depth, const juce::AudioFormatReader& input, juce::AudioFormat& format, juce::String& error);

// A writer that owns stream. 32-bit WAV is float with the extended format chunk and the
// "fact" chunk that readers expect of non-PCM data; the rest is the framework's writer.
std::unique_ptr<juce::AudioFormatWriter> createOutputWriter (juce::AudioFormat& format, std::unique_ptr<juce::OutputStream> stream,
                                                             double sampleRate, int numChannels, int bits);

// Writes a whole buffer; used by the voice generator and the tests.
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits, juce::String& error);

// Reads a whole file, or returns false.
bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, int& bits, bool& isFloat);
} // namespace corvane
