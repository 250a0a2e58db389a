#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/FactoryPresets.h"

namespace corvane
{
// The one place that knows which presets exist: the factory table merged with the user's
// preset files. The current preset lives only as "presetName" on the parameter tree, so it
// travels with the host state and with preset files. Message thread only.
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& state);

    juce::String getCurrentPresetName() const;
    void setCurrentPresetName (const juce::String& name);

    juce::StringArray getFactoryPresetNames() const;
    juce::String getFactoryCategory (const juce::String& name) const;

    // Factory names in table order, then user names not already listed (exact comparison).
    juce::StringArray getAllPresetNames() const;

    // A factory preset sets every parameter (listed value or default); any other name loads
    // the user file of that name. A name found nowhere changes nothing.
    void loadPreset (const juce::String& name);
    void previousPreset();
    void nextPreset();

    juce::StringArray getUserPresetNames() const;
    bool loadPresetFile (const juce::File& file);
    bool savePreset (const juce::String& name);
    bool importPreset (const juce::File& file);
    static juce::File getPresetsFolder();

private:
    void applyFactoryPreset (const FactoryPreset& preset);
    void stepPreset (int direction);

    juce::AudioProcessorValueTreeState& apvts;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace corvane
