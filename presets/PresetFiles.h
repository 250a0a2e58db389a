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

// A preset file as the listing sees it: enough to tell when it has changed.
struct PresetFileEntry
{
    juce::String name;
    juce::int64 size = 0;
    juce::int64 modifiedNanos = 0;
};

// The preset files directly inside folder, sorted by name ignoring case: regular files (after
// following links) whose names end in the extension and are well-formed UTF-8. Anything else,
// such as a name the framework's string code would mangle, is skipped unread.
std::vector<PresetFileEntry> listPresetFiles (const juce::File& folder);

// The folder's own modification time in nanoseconds, which moves whenever an entry is added,
// removed or renamed; 0 when the folder cannot be read.
juce::int64 folderModificationNanos (const juce::File& folder);

// The state tree a preset file holds, or an invalid tree when the file is missing, not a
// regular file, larger than the cap, not well-formed UTF-8, not XML, or its root type is not
// exactly stateType. error, when given, receives the reason.
juce::ValueTree readPresetFile (const juce::File& file, const juce::Identifier& stateType, juce::String* error = nullptr);

// Parses a preset file's bytes (as readPresetFile does once it has them).
juce::ValueTree parsePresetBytes (const juce::MemoryBlock& bytes, const juce::Identifier& stateType, juce::String* error = nullptr);

// True when readPresetFile would give a tree, found without building one.
bool isLoadablePresetFile (const juce::File& file, const juce::Identifier& stateType);

// Writes the tree in the framework's default XML text format, durably: target is replaced
// only once every byte is on the disk.
juce::Result writePresetFile (const juce::ValueTree& tree, const juce::File& target);
} // namespace corvane
