#include "presets/PresetManager.h"

namespace corvane
{
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state) : apvts (state)
{
    if (! apvts.state.hasProperty ("presetName"))
        apvts.state.setProperty ("presetName", "Init", nullptr);
}

bool PresetManager::loadPreset (const juce::String&)
{
    return false;
}
} // namespace corvane
