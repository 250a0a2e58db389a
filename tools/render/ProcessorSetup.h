#pragma once

#include "plugin/CorvaneProcessor.h"
#include "tools/render/RenderOptions.h"

namespace corvane
{
// Brings a processor to the sound the options ask for: the state block, preset file or
// preset, then the --set assignments. Returns false with a one-line error when a
// preset, file or state cannot be used; the processor may then be half set and must
// not be used. When warnings is given, it receives a line for every value that the
// processor changed (a --set value outside its range) and for an unknown start preset.
bool applySoundOptions (CorvaneProcessor& processor, const RenderOptions& options, juce::String& error,
                        juce::StringArray* warnings = nullptr);

// What the render sounds like, for the summary: the preset, preset file or state, then
// any --set overrides.
juce::String describeSound (const RenderOptions& options);

// Lays the processor out for this many channels (1 or 2) in and out.
bool setProcessorChannels (CorvaneProcessor& processor, int numChannels);

// "--list-presets" and "--list-params" texts.
juce::String presetListText (CorvaneProcessor& processor);
juce::String parameterListText();
} // namespace corvane
