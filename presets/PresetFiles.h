#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace corvane
{
// User preset files: "<name>.cvp", the whole parameter tree as XML.
inline constexpr const char* presetFileExtension = ".cvp";

// Documents, then "Corvane", then "Presets". The home folder stands in when the documents
// folder cannot be determined; an empty File when neither can.
juce::File locatePresetsFolder();

// The file of that name directly inside folder, or an empty File when the name would reach
// anywhere else: a path separator, "." or "..", or an empty folder. Unlike
// File::getChildFile, a leading "~" stays part of the name.
juce::File fileInFolder (const juce::File& folder, const juce::String& fileName);

// Names without extension of the preset files directly inside folder, sorted ignoring case.
juce::StringArray listPresetNames (const juce::File& folder);

// The state tree a preset file holds, or an invalid tree when the file is missing, a folder,
// implausibly large, not XML, or its root type is not exactly stateType.
juce::ValueTree readPresetFile (const juce::File& file, const juce::Identifier& stateType);

// Writes the tree in the framework's default XML text format to a scratch file beside target,
// which then replaces target.
bool writePresetFile (const juce::ValueTree& tree, const juce::File& target);

// Copies source over target by way of a scratch file beside target, so a failed copy
// leaves target as it was.
bool copyFileReplacing (const juce::File& source, const juce::File& target);
} // namespace corvane
