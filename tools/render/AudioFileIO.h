#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "tools/render/RenderOptions.h"

namespace corvane
{
// The formats the shared library is built with: WAV and AIFF.
juce::AudioFormatManager& renderFormats();

// The output format for a file's extension, or nullptr.
juce::AudioFormat* findOutputFormat (const juce::File& file);

// Writer bit depth for the output (32 means 32-bit float in WAV), or 0 with an error line.
int chooseOutputBits (OutputDepth depth, const juce::AudioFormatReader& input, juce::AudioFormat& format, juce::String& error);

// Writes a whole buffer; used by the voice generator and the tests.
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits, juce::String& error);

// Reads a whole file, or returns false.
bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, int& bits, bool& isFloat);
} // namespace corvane
