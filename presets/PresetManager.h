#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"

namespace corvane
{
// The one place that knows which presets exist: the factory table merged with the user's
// preset files. The current preset lives as "presetName" on the parameter tree, so it travels
// with the host state and with preset files.
//
// The current name and the host state may be used from any thread (hosts save state off the
// message thread while the editor's timer reads the name); everything else is message thread
// only. Operations that can fail return false and leave a reason in getLastError().
class PresetManager : private juce::ValueTree::Listener
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& state);
    ~PresetManager() override;

    juce::String getCurrentPresetName() const;

    // Called, on whichever thread made the change, after the current name moved to another one.
    // Set it before the manager is shared between threads.
    std::function<void()> onNameChange;
    void setCurrentPresetName (const juce::String& name);

    // The host state block (see PluginState.h), under the lock that guards the tree; the
    // A/B compare and editor children go along as writePluginState and readPluginState take them.
    void writeState (juce::MemoryBlock& destData, const juce::XmlElement* compareChild = nullptr,
                     const juce::XmlElement* editorChild = nullptr);
    bool restoreState (const void* data, int sizeInBytes, std::unique_ptr<juce::XmlElement>* compareChild = nullptr,
                       std::unique_ptr<juce::XmlElement>* editorChild = nullptr);

    juce::StringArray getFactoryPresetNames() const;
    juce::String getFactoryCategory (const juce::String& name) const;

    // True when name is a factory preset's, letter case ignored: the preset bar shows names
    // in capitals, so "brackwell" would look like the factory preset it is not.
    bool isFactoryPresetName (const juce::String& name) const;

    // Factory names in table order, then user names not already listed (exact comparison).
    juce::StringArray getAllPresetNames() const;

    // The user presets that load, sorted ignoring case, without files named as a factory preset
    // ignoring case (saving such a name is refused; a file made elsewhere would pass for the
    // factory preset in the bar's capitals). The listing is kept until the folder
    // changes or this manager changes it, so stepping through thousands of presets does not
    // read the folder on every step.
    juce::StringArray getUserPresetNames() const;

    // A factory preset's name, letter case ignored, sets every parameter (listed value or
    // default); any other name loads the user file of that name. A name found nowhere changes
    // nothing.
    bool loadPreset (const juce::String& name);

    // Step to the neighbouring preset that loads, wrapping round.
    void previousPreset();
    void nextPreset();

    bool loadPresetFile (const juce::File& file);

    // Saves the current parameters under a cleaned-up form of name and makes it current.
    // Refuses empty and factory names. The old file of that name stays intact unless every
    // byte of the new one reached the disk.
    bool savePreset (const juce::String& name);

    // Copies a preset file into the folder (replacing one of the same name, as durably as a
    // save) and loads it. A file that does not load is refused before anything is touched.
    bool importPreset (const juce::File& file);

    bool renameUserPreset (const juce::String& from, const juce::String& to);
    bool deleteUserPreset (const juce::String& name);

    // Why the last load, save, import, rename or delete failed; empty after a success.
    juce::String getLastError() const;

    static juce::File getPresetsFolder();

private:
    struct ListedPreset
    {
        PresetFileEntry file;
        bool loads = false;
    };

    void applyFactoryPreset (const FactoryPreset& preset);
    void stepPreset (int direction);
    const std::vector<ListedPreset>& userListing() const;
    void forgetListing() { listingValid = false; }
    bool fail (const juce::String& reason);
    bool succeed();

    // The cleaned file name for a new preset, or empty with the reason in lastError.
    juce::String nameForNewPreset (const juce::String& requested);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void takeNameFrom (const juce::ValueTree& tree);

    juce::AudioProcessorValueTreeState& apvts;

    // Held around every access to the tree from this class and the host state calls.
    juce::CriticalSection stateLock;

    // A copy of "presetName" that readers on any thread take without touching the tree.
    mutable juce::SpinLock nameLock;
    juce::String currentName;

    juce::String lastError;

    mutable std::vector<ListedPreset> listing;
    mutable juce::File listedFolder;
    mutable juce::int64 listedFolderTime = 0;
    mutable juce::int64 listedAt = 0;
    mutable bool listingValid = false;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace corvane
