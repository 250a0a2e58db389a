#pragma once

#include "engine/CorvaneProcessor.h"
#include "tools/render/RenderOptions.h"

namespace corvane
{
// Brings a processor to the sound the options ask for: the state block, preset file or
// preset, then the --set assignments. Returns false with a one-line error when a
// preset, file or state cannot be used; the processor may then be half set and must
// not be used.
bool applySoundOptions (CorvaneProcessor& processor, const RenderOptions& options, juce::String& error);

// Lays the processor out for this many channels (1 or 2) in and out.
bool setProcessorChannels (CorvaneProcessor& processor, int numChannels);

// "--list-presets" and "--list-params" texts.
juce::String presetListText (CorvaneProcessor& processor);
juce::String parameterListText();
} // namespace corvane
