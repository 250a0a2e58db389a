#include "presets/PresetFiles.h"

#include "presets/PluginState.h"

namespace corvane
{
namespace
{
// A full preset is a few kilobytes; refuse to load anything wildly larger into memory.
constexpr juce::int64 maxPresetFileBytes = 16 * 1024 * 1024;

// A hidden sibling without the preset extension, so a leftover never shows up as a preset.
juce::File scratchFileFor (const juce::File& target)
{
    return target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName() + "-part", ".tmp", false);
}
} // namespace

juce::File locatePresetsFolder()
{
    auto base = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (base.getFullPathName().isEmpty())
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (base.getFullPathName().isEmpty())
        return {};
    return base.getChildFile ("Corvane").getChildFile ("Presets");
}

juce::File fileInFolder (const juce::File& folder, const juce::String& fileName)
{
    if (folder.getFullPathName().isEmpty() || fileName.isEmpty() || fileName == "." || fileName == ".."
        || fileName.containsAnyOf ("/\\"))
        return {};

    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::StringArray listPresetNames (const juce::File& folder)
{
    juce::StringArray names;
    if (folder.getFullPathName().isEmpty())
        return names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetFileExtension))
        names.add (file.getFileNameWithoutExtension());

    names.sort (true);
    return names;
}

juce::ValueTree readPresetFile (const juce::File& file, const juce::Identifier& stateType)
{
    if (! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
        return {};

    auto xml = parseStateXml (file.loadFileAsString());
    if (xml == nullptr)
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    return tree.hasType (stateType) ? tree : juce::ValueTree();
}

bool writePresetFile (const juce::ValueTree& tree, const juce::File& target)
{
    auto xml = tree.createXml();
    if (xml == nullptr)
        return false;

    juce::TemporaryFile temp (target, scratchFileFor (target));
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;

        xml->writeTo (out);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool copyFileReplacing (const juce::File& source, const juce::File& target)
{
    juce::TemporaryFile temp (target, scratchFileFor (target));
    return source.copyFileTo (temp.getFile()) && temp.overwriteTargetFileWithTemporary();
}
} // namespace corvane
