#include "presets/PresetManager.h"

#include "presets/PluginState.h"
#include "presets/PresetFiles.h"

namespace corvane
{
namespace
{
const juce::Identifier presetNameKey ("presetName");

const FactoryPreset* findFactoryPreset (const juce::String& name)
{
    for (const auto& preset : getFactoryPresets())
        if (preset.name == name)
            return &preset;
    return nullptr;
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state) : apvts (state)
{
    const auto folder = getPresetsFolder();
    if (folder.getFullPathName().isNotEmpty())
        folder.createDirectory();

    if (! apvts.state.hasProperty (presetNameKey))
        apvts.state.setProperty (presetNameKey, "Init", nullptr);
}

juce::String PresetManager::getCurrentPresetName() const
{
    return apvts.state.getProperty (presetNameKey, "Init").toString();
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    apvts.state.setProperty (presetNameKey, name, nullptr);
}

juce::StringArray PresetManager::getFactoryPresetNames() const
{
    juce::StringArray names;
    for (const auto& preset : getFactoryPresets())
        names.add (preset.name);
    return names;
}

juce::String PresetManager::getFactoryCategory (const juce::String& name) const
{
    const auto* preset = findFactoryPreset (name);
    return preset != nullptr ? preset->category : juce::String();
}

juce::StringArray PresetManager::getAllPresetNames() const
{
    auto names = getFactoryPresetNames();
    for (const auto& name : getUserPresetNames())
        if (! names.contains (name, false))
            names.add (name);
    return names;
}

void PresetManager::loadPreset (const juce::String& name)
{
    if (const auto* preset = findFactoryPreset (name))
    {
        applyFactoryPreset (*preset);
        return;
    }

    // Names can come from the environment: nothing path-like may leave the presets folder.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return;

    const auto file = fileInFolder (getPresetsFolder(), name + presetFileExtension);
    if (file != juce::File())
        loadPresetFile (file);
}

void PresetManager::applyFactoryPreset (const FactoryPreset& preset)
{
    for (auto* parameter : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        auto normalised = static_cast<juce::AudioProcessorParameter*> (ranged)->getDefaultValue();
        for (const auto& [id, value] : preset.values)
            if (id == ranged->getParameterID())
                normalised = range.convertTo0to1 (range.snapToLegalValue (value));

        ranged->beginChangeGesture();
        ranged->setValueNotifyingHost (normalised);
        ranged->endChangeGesture();
    }

    setCurrentPresetName (preset.name);
}

void PresetManager::previousPreset()
{
    stepPreset (-1);
}

void PresetManager::nextPreset()
{
    stepPreset (1);
}

void PresetManager::stepPreset (int direction)
{
    const auto names = getAllPresetNames();
    const int n = names.size();
    if (n == 0)
        return;

    const int i = names.indexOf (getCurrentPresetName(), false);
    const int target = direction < 0 ? (juce::jmax (i, 0) - 1 + n) % n : (i + 1) % n;
    loadPreset (names[target]);
}

juce::StringArray PresetManager::getUserPresetNames() const
{
    return listPresetNames (getPresetsFolder());
}

bool PresetManager::loadPresetFile (const juce::File& file)
{
    auto tree = readPresetFile (file, apvts.state.getType());
    if (! tree.isValid())
        return false;

    applyStateTree (apvts, tree);
    setCurrentPresetName (file.getFileNameWithoutExtension());
    return true;
}

bool PresetManager::savePreset (const juce::String& name)
{
    const auto cleaned = juce::File::createLegalFileName (name.trim());

    // "." and ".." would give files whose names then read as folder references.
    if (cleaned.isEmpty() || cleaned == "." || cleaned == "..")
        return false;

    setCurrentPresetName (cleaned);
    const auto tree = apvts.copyState();

    const auto folder = getPresetsFolder();
    const auto target = fileInFolder (folder, cleaned + presetFileExtension);
    if (target == juce::File() || folder.createDirectory().failed())
        return false;

    return writePresetFile (tree, target);
}

bool PresetManager::importPreset (const juce::File& file)
{
    const auto folder = getPresetsFolder();
    const auto destination = fileInFolder (folder, file.getFileName());
    if (destination == juce::File())
        return false;

    if (destination != file)
    {
        // Check the source before anything in the folder is touched: a file that will not load
        // must not replace the user's preset of that name.
        if (! readPresetFile (file, apvts.state.getType()).isValid())
            return false;
        if (folder.createDirectory().failed() || ! copyFileReplacing (file, destination))
            return false;
    }

    return loadPresetFile (destination);
}

juce::File PresetManager::getPresetsFolder()
{
    return locatePresetsFolder();
}
} // namespace corvane
