/*
 * Finds the user presets folder, lists the preset files in it and moves parameter trees between
 * those files and memory. Reading goes through readRegularFile with the size cap, then
 * parseStateXml, then a check of the root type; a full load goes on to build a value tree, while
 * the loadability test stops at the XML. Writing turns a tree into XML text and hands it to
 * writeFileDurably. No state is kept between calls; the sizes and modification times reported let
 * a caller do its own caching.
 */
#include "presets/PresetFiles.h"

#include "plugin/Utf8.h"
#include "presets/PluginState.h"
#include "presets/SafeFiles.h"

#include <algorithm>
#include <cstring>

#if ! JUCE_WINDOWS
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace corvane
{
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

    // Joined as plain text rather than resolved as a relative path, which is what keeps a leading
    // "~" literal. The parent comparison below then confirms that the finished path still sits
    // directly in folder.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    return file.getParentDirectory() == folder ? file : juce::File();
}

#if ! JUCE_WINDOWS
namespace
{
// Whole seconds and the remainder in one number: 5 s and 250 ns give 5000000250.
juce::int64 nanosOf (const struct timespec& t)
{
    return (juce::int64) t.tv_sec * 1000000000 + (juce::int64) t.tv_nsec;
}
} // namespace

std::vector<PresetFileEntry> listPresetFiles (const juce::File& folder)
{
    std::vector<PresetFileEntry> entries;
    const auto folderPath = folder.getFullPathName();
    if (folderPath.isEmpty())
        return entries;

    // Read directly: the framework turns every entry's bytes into a string unchecked.
    DIR* dir = ::opendir (folderPath.toRawUTF8());
    if (dir == nullptr)
        return entries;

    const size_t extensionLength = std::strlen (presetFileExtension);
    while (const auto* entry = ::readdir (dir))
    {
        const size_t length = std::strlen (entry->d_name);
        // Compares raw bytes, so letter case counts. The length test comes first to keep the
        // subtraction from wrapping, and it also skips a file called just ".cvp", which would have
        // an empty preset name.
        if (length <= extensionLength
            || std::memcmp (entry->d_name + length - extensionLength, presetFileExtension, extensionLength) != 0)
            continue;

        juce::String fileName;
        if (! stringFromUtf8 (entry->d_name, length, fileName))
            continue;

        struct stat info
        {};
        const auto path = folderPath + "/" + fileName;
        // stat follows links, so a link to a regular file is listed with its target's size and
        // time, while a dangling link or a directory is skipped.
        if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;

        // The extension is plain ASCII, so its byte count is also its character count: "Warm.cvp"
        // loses 4 characters and becomes "Warm".
        entries.push_back ({ fileName.dropLastCharacters ((int) extensionLength), (juce::int64) info.st_size,
                             nanosOf (info.st_mtim) });
    }
    ::closedir (dir);

    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) {
        const int order = a.name.compareIgnoreCase (b.name);
        // Names equal but for case, such as "Pad" and "pad", fall back to an exact comparison;
        // otherwise their order could change with the order readdir returns them.
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return entries;
}

juce::int64 folderModificationNanos (const juce::File& folder)
{
    struct stat info
    {};
    if (folder.getFullPathName().isEmpty() || ::stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    return nanosOf (info.st_mtim);
}
#else
std::vector<PresetFileEntry> listPresetFiles (const juce::File& folder)
{
    std::vector<PresetFileEntry> entries;
    if (folder.getFullPathName().isEmpty())
        return entries;
    // The time comes in milliseconds here and is scaled so that both versions of this function
    // report nanoseconds.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetFileExtension))
        entries.push_back ({ file.getFileNameWithoutExtension(), file.getSize(),
                             file.getLastModificationTime().toMilliseconds() * 1000000 });
    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.name.compareIgnoreCase (b.name) < 0; });
    return entries;
}

juce::int64 folderModificationNanos (const juce::File& folder)
{
    return folder.getLastModificationTime().toMilliseconds() * 1000000;
}
#endif

namespace
{
std::unique_ptr<juce::XmlElement> parsePresetXml (const juce::MemoryBlock& bytes, const juce::Identifier& stateType,
                                                  juce::String* error)
{
    auto xml = parseStateXml (static_cast<const char*> (bytes.getData()), bytes.getSize());
    if (xml == nullptr)
    {
        if (error != nullptr)
            *error = "it is not a preset file";
        return {};
    }
    // Letter case counts here, unlike in readPluginState, which accepts a root in other case and
    // renames it.
    if (xml->getTagName() != stateType.toString())
    {
        if (error != nullptr)
            *error = "it is not a Corvane preset";
        return {};
    }
    return xml;
}
} // namespace

juce::ValueTree parsePresetBytes (const juce::MemoryBlock& bytes, const juce::Identifier& stateType, juce::String* error)
{
    auto xml = parsePresetXml (bytes, stateType, error);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

bool isLoadablePresetFile (const juce::File& file, const juce::Identifier& stateType)
{
    juce::MemoryBlock bytes;
    juce::String reason;
    return readRegularFile (file, maxPresetFileBytes, bytes, reason) && parsePresetXml (bytes, stateType, nullptr) != nullptr;
}

juce::ValueTree readPresetFile (const juce::File& file, const juce::Identifier& stateType, juce::String* error)
{
    juce::MemoryBlock bytes;
    juce::String reason;
    if (! readRegularFile (file, maxPresetFileBytes, bytes, reason))
    {
        if (error != nullptr)
            *error = reason;
        return {};
    }
    return parsePresetBytes (bytes, stateType, error);
}

juce::Result writePresetFile (const juce::ValueTree& tree, const juce::File& target)
{
    auto xml = tree.createXml();
    if (xml == nullptr)
        return juce::Result::fail ("nothing to save");

    juce::MemoryOutputStream text;
    xml->writeTo (text);
    // The whole text exists in memory before the target is touched, so a tree that gives no XML
    // leaves an existing file alone.
    return writeFileDurably (target, text.getData(), text.getDataSize());
}
} // namespace corvane
