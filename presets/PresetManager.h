#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace corvane
{
// The one place that knows which presets exist.
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& state);

    bool loadPreset (const juce::String& name);

private:
    juce::AudioProcessorValueTreeState& apvts;
};
} // namespace corvane
