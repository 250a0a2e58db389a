/*
 * Tracks the current preset name and steps through, loads, saves, imports, renames and deletes
 * presets. The name lives as a property of the parameter tree; a tree listener copies it into
 * currentName, so setting it, loading a file and restoring host state reach onNameChange by one
 * path. stateLock covers copying and swapping the tree; nameLock covers just the copied name and,
 * where both are needed, is taken second. The user listing is cached and checked against
 * modification times, and operations that change the folder call forgetListing. Results are
 * reported through fail and succeed, which set lastError.
 */
#include "presets/PresetManager.h"

#include "presets/PluginState.h"
#include "presets/SafeFiles.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace corvane
{
namespace
{
const juce::Identifier presetNameKey ("presetName");

// A folder or file changed this long before it was listed might change again within the
// same tick of its file system's clock (two seconds on the coarsest), unseen; such a listing
// is read again next time.
constexpr juce::int64 timestampSlackNanos = 2'000'000'000;

// Wall-clock time since the Unix epoch, because it is compared with file modification times; a
// steady clock would have an unrelated zero point.
juce::int64 nowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
}

const FactoryPreset* findFactoryPreset (const juce::String& name)
{
    for (const auto& preset : getFactoryPresets())
        if (preset.name == name)
            return &preset;
    return nullptr;
}

// The factory preset a name means: its own, letter case ignored.
const FactoryPreset* findFactoryPresetIgnoringCase (const juce::String& name)
{
    for (const auto& preset : getFactoryPresets())
        if (preset.name.equalsIgnoreCase (name))
            return &preset;
    return nullptr;
}

// Device and inode together identify a file, since inode numbers repeat across file systems. If
// either path cannot be examined the answer is false, which makes renameUserPreset refuse an
// existing target.
bool isSameFile (const juce::File& a, const juce::File& b)
{
#if JUCE_WINDOWS
    // The volume's file index; stat has no inode numbers there.
    const auto id = a.getFileIdentifier();
    return id != 0 && id == b.getFileIdentifier();
#else
    struct stat first
    {
    }, second {};
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

juce::String quoted (const juce::String& name)
{
    return "\"" + name + "\"";
}

// The file of a user preset, or an empty File for names that would reach outside the folder.
juce::File userPresetFile (const juce::String& name)
{
    // The bare name has to be tested before the extension is added: "." would reach fileInFolder
    // as "..cvp", which is an ordinary file name there and would be accepted.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return {};
    return fileInFolder (PresetManager::getPresetsFolder(), name + presetFileExtension);
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state) : apvts (state)
{
    const auto folder = getPresetsFolder();
    // A failure is ignored at this point; savePreset and importPreset create the folder again and
    // report the error.
    if (folder.getFullPathName().isNotEmpty())
        folder.createDirectory();

    const juce::ScopedLock lock (stateLock);
    if (! apvts.state.hasProperty (presetNameKey))
        apvts.state.setProperty (presetNameKey, "Init", nullptr);
    // The listener is not registered yet, so the first name has to be taken by hand.
    takeNameFrom (apvts.state);
    apvts.state.addListener (this);
}

PresetManager::~PresetManager()
{
    const juce::ScopedLock lock (stateLock);
    apvts.state.removeListener (this);
}

juce::String PresetManager::getCurrentPresetName() const
{
    // Takes nameLock alone, so a caller asking for the name does not wait for a state save or
    // restore holding stateLock.
    const juce::SpinLock::ScopedLockType lock (nameLock);
    return currentName;
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    // currentName is not written here: the property change calls valueTreePropertyChanged, which
    // does it. Callers may already hold stateLock, as a juce::CriticalSection can be entered again
    // by the same thread.
    apvts.state.setProperty (presetNameKey, name, nullptr);
}

void PresetManager::takeNameFrom (const juce::ValueTree& tree)
{
    // A tree without the property, such as a state that never stored a name, counts as "Init".
    auto name = tree.getProperty (presetNameKey, "Init").toString();
    {
        // The inner block releases nameLock before the callback runs. A SpinLock is not
        // re-entrant, so a callback asking for getCurrentPresetName would otherwise hang. The
        // thread may still hold stateLock, and the callback runs on whichever thread changed the
        // name.
        const juce::SpinLock::ScopedLockType lock (nameLock);
        if (currentName == name)
            return;
        currentName = std::move (name);
    }
    if (onNameChange)
        onNameChange();
}

void PresetManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Changes in child trees are reported to this listener too; the parent test keeps a
    // "presetName" on a nested node from being taken for the current name.
    if (property == presetNameKey && ! tree.getParent().isValid())
        takeNameFrom (tree);
}

void PresetManager::valueTreeRedirected (juce::ValueTree& tree)
{
    // Replacing the state points it at another tree without any property change, so the name must
    // be read again here after a load or restore.
    takeNameFrom (tree);
}

void PresetManager::writeState (juce::MemoryBlock& destData, const juce::XmlElement* compareChild,
                                const juce::XmlElement* editorChild)
{
    // loadPresetFile and importPreset swap the tree and set the name under this same lock, so a
    // block written meanwhile cannot pair the new values with the old name.
    const juce::ScopedLock lock (stateLock);
    writePluginState (apvts, destData, compareChild, editorChild);
}

bool PresetManager::restoreState (const void* data, int sizeInBytes, std::unique_ptr<juce::XmlElement>* compareChild,
                                  std::unique_ptr<juce::XmlElement>* editorChild)
{
    const juce::ScopedLock lock (stateLock);
    return readPluginState (apvts, data, sizeInBytes, compareChild, editorChild);
}

bool PresetManager::fail (const juce::String& reason)
{
    // Returning false lets callers write "return fail (...)". The text stays until the next
    // operation succeeds or fails.
    lastError = reason;
    return false;
}

bool PresetManager::succeed()
{
    lastError = {};
    return true;
}

juce::String PresetManager::getLastError() const
{
    return lastError;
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

bool PresetManager::isFactoryPresetName (const juce::String& name) const
{
    // Letter case is ignored, matching loadPreset, where a factory preset wins over a user file of
    // the same name.
    for (const auto& preset : getFactoryPresets())
        if (preset.name.equalsIgnoreCase (name))
            return true;
    return false;
}

juce::StringArray PresetManager::getAllPresetNames() const
{
    // Factory names come first, then user names in listing order. The contains call compares
    // exactly, so user presets "Pad" and "pad" both stay.
    auto names = getFactoryPresetNames();
    for (const auto& name : getUserPresetNames())
        if (! names.contains (name, false))
            names.add (name);
    return names;
}

// Returns the cached listing if the folder is the same, its time has not moved and that time was
// at least safely past when the listing began. With a folder changed at 10 s, a listing begun at
// 11 s is redone (10 + 2 is not below 11), while one begun at 13 s is reused. The reference is to
// the cache itself, which a later call may replace.
const std::vector<PresetManager::ListedPreset>& PresetManager::userListing() const
{
    const auto folder = getPresetsFolder();
    // Read before the directory is: an entry added during the listing then leaves an older time
    // stored, and the next call lists again.
    const auto folderTime = folderModificationNanos (folder);
    if (listingValid && folder == listedFolder && folderTime == listedFolderTime
        && folderTime + timestampSlackNanos < listedAt)
        return listing;

    // The start rather than the end of the listing counts, since a file may change after it was
    // checked but before the loop finishes.
    const auto startedAt = nowNanos();
    std::vector<ListedPreset> next;
    for (auto& entry : listPresetFiles (folder))
    {
        // A file seen before, unchanged and not changed too recently to tell, keeps its verdict.
        bool known = false, loads = false;
        if (listingValid && folder == listedFolder)
            for (const auto& old : listing)
                if (old.file.name == entry.name)
                {
                    // listedAt still belongs to the previous listing here. The old verdict holds
                    // if size and time are equal and the file had been left alone for over two
                    // seconds when that listing began.
                    known = old.file.size == entry.size && old.file.modifiedNanos == entry.modifiedNanos
                            && entry.modifiedNanos + timestampSlackNanos < listedAt;
                    loads = old.loads;
                    break;
                }

        // The expensive step, reading and parsing the whole file, which the lookup above spares
        // for unchanged files.
        if (! known)
            loads = isLoadablePresetFile (fileInFolder (folder, entry.name + presetFileExtension), apvts.state.getType());
        next.push_back ({ std::move (entry), loads });
    }

    // The cache fields are replaced after the loop, because the loop still compares against the
    // old ones.
    listing = std::move (next);
    listedFolder = folder;
    listedFolderTime = folderTime;
    listedAt = startedAt;
    listingValid = true;
    return listing;
}

juce::StringArray PresetManager::getUserPresetNames() const
{
    juce::StringArray names;
    // Files that would not load, and those hidden behind a factory name, stay out of the menu.
    for (const auto& preset : userListing())
        if (preset.loads && ! isFactoryPresetName (preset.file.name))
            names.add (preset.file.name);
    return names;
}

bool PresetManager::loadPreset (const juce::String& name)
{
    if (const auto* preset = findFactoryPresetIgnoringCase (name))
    {
        applyFactoryPreset (*preset);
        return succeed();
    }

    // Names can come from the environment: nothing path-like may leave the presets folder.
    const auto file = userPresetFile (name);
    // exists() is false for a link whose target is gone; the link test sends it on to
    // loadPresetFile, so the user hears why it could not be read.
    if (file == juce::File() || ! (file.exists() || file.isSymbolicLink()))
        return fail ("There is no preset named " + quoted (name) + ".");
    return loadPresetFile (file);
}

// Sets every ranged parameter, not just the listed ones, so nothing of the previous sound remains.
// Changes go through the parameters and the host instead of a tree swap.
void PresetManager::applyFactoryPreset (const FactoryPreset& preset)
{
    for (auto* parameter : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        // The default is already normalised to 0..1, whereas preset values are in the parameter's
        // units. On a linear 0 to 10 range with steps of 0.5, 3.3 snaps to 3.5 and becomes 0.35.
        auto normalised = static_cast<juce::AudioProcessorParameter*> (ranged)->getDefaultValue();
        for (const auto& [id, value] : preset.values)
            if (id == ranged->getParameterID())
                normalised = range.convertTo0to1 (range.snapToLegalValue (value));

        // The gesture pair tells the host that this is one complete edit; each begin needs its
        // end.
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

    // A current name in no list steps to the first or the last. A preset that fails to load
    // (changed since it was listed) is passed over, so one bad file never stops the arrows.
    const int i = names.indexOf (getCurrentPresetName(), false);
    // Stepping back from an unknown name starts at 0, so that with 5 names (0 - 1 + 5) % 5 gives
    // 4, the last; starting at -1 would give 3. Forwards, -1 + 1 gives 0, the first.
    int position = i < 0 && direction < 0 ? 0 : i;
    for (int attempt = 0; attempt < n; ++attempt)
    {
        // Adding n keeps the dividend from going negative, where % would give a negative index.
        position = (position + direction + n) % n;
        if (loadPreset (names[position]))
            return;
        forgetListing();
    }
}

bool PresetManager::loadPresetFile (const juce::File& file)
{
    juce::String reason;
    // Disk reading and parsing happen before stateLock is taken, so a slow file does not hold up a
    // host state save.
    auto tree = readPresetFile (file, apvts.state.getType(), &reason);
    if (! tree.isValid())
        return fail ("Could not load " + quoted (file.getFileNameWithoutExtension()) + ": " + reason + ".");

    const juce::ScopedLock lock (stateLock);
    applyStateTree (apvts, tree);
    // Swapping the tree brings in the name stored inside the file; the file's own name replaces
    // it, so a file renamed outside the plugin shows its present name.
    setCurrentPresetName (file.getFileNameWithoutExtension());
    return succeed();
}

// Returns the name as it can be used for a file, or an empty string with lastError already set, so
// callers just return false. For example, "  Warm Pad " becomes "Warm Pad".
juce::String PresetManager::nameForNewPreset (const juce::String& requested)
{
    const auto cleaned = juce::File::createLegalFileName (requested.trim());

    // "." and ".." would give files whose names then read as folder references.
    if (cleaned.isEmpty() || cleaned == "." || cleaned == "..")
    {
        fail ("Please type a name for the preset.");
        return {};
    }
    if (isFactoryPresetName (cleaned))
    {
        fail (quoted (cleaned) + " is the name of a factory preset. Please choose another name.");
        return {};
    }
    if (userPresetFile (cleaned) == juce::File())
    {
        fail ("The presets folder cannot be found.");
        return {};
    }
    return cleaned;
}

bool PresetManager::savePreset (const juce::String& name)
{
    const auto cleaned = nameForNewPreset (name);
    if (cleaned.isEmpty())
        return false;

    const auto target = userPresetFile (cleaned);
    if (auto made = target.getParentDirectory().createDirectory(); made.failed())
        return fail ("Could not save " + quoted (cleaned) + ": " + made.getErrorMessage());

    // The file carries the name it is saved under; a failed save leaves the old name current.
    juce::ValueTree tree;
    {
        const juce::ScopedLock lock (stateLock);
        // copyState brings the parameter values up to date in the copy. Working on a copy lets the
        // file be written without the lock, and the new name below does not touch the live tree.
        tree = apvts.copyState();
    }
    tree.setProperty (presetNameKey, cleaned, nullptr);

    const auto written = writePresetFile (tree, target);
    // Dropped even when writing failed, so the next listing looks at what is really on the disk.
    forgetListing();
    if (written.failed())
        return fail ("Could not save " + quoted (cleaned) + ": " + written.getErrorMessage() + ".");

    setCurrentPresetName (cleaned);
    return succeed();
}

bool PresetManager::importPreset (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    juce::MemoryBlock bytes;
    juce::String reason;
    if (! readRegularFile (file, maxPresetFileBytes, bytes, reason))
        return fail ("Could not import " + quoted (file.getFileName()) + ": " + reason + ".");

    // Check the source before anything in the folder is touched: a file that will not load
    // must not replace the user's preset of that name.
    const auto tree = parsePresetBytes (bytes, apvts.state.getType(), &reason);
    if (! tree.isValid())
        return fail ("Could not import " + quoted (file.getFileName()) + ": " + reason + ".");

    // The destination gets the preset extension whatever the source had: "Lead.xml" is stored as
    // "Lead.cvp".
    const auto destination = userPresetFile (name);
    if (destination == juce::File())
        return fail ("Could not import " + quoted (file.getFileName()) + ": the name cannot be used.");

    // A file already in its place in the folder is just loaded; copying it over itself and the
    // factory name check are skipped.
    if (destination != file)
    {
        if (isFactoryPresetName (name))
            return fail (quoted (name) + " is the name of a factory preset. Rename the file to import it.");
        if (auto made = destination.getParentDirectory().createDirectory(); made.failed())
            return fail ("Could not import " + quoted (file.getFileName()) + ": " + made.getErrorMessage());

        // The bytes that passed the check are written unchanged, without reading the source a
        // second time.
        const auto written = writeFileDurably (destination, bytes.getData(), bytes.getSize());
        forgetListing();
        if (written.failed())
            return fail ("Could not import " + quoted (file.getFileName()) + ": " + written.getErrorMessage() + ".");
    }

    const juce::ScopedLock lock (stateLock);
    applyStateTree (apvts, tree);
    setCurrentPresetName (name);
    return succeed();
}

bool PresetManager::renameUserPreset (const juce::String& from, const juce::String& to)
{
    // An exact match, so a user file differing from a factory name in case alone can still be
    // renamed; deleteUserPreset does the same.
    if (findFactoryPreset (from) != nullptr)
        return fail ("Factory presets cannot be renamed.");

    const auto source = userPresetFile (from);
    if (source == juce::File() || ! source.existsAsFile())
        return fail ("There is no user preset named " + quoted (from) + ".");

    const auto cleaned = nameForNewPreset (to);
    if (cleaned.isEmpty())
        return false;
    if (cleaned == from)
        return succeed();

    // Only a change of letter case, on a folder that ignores case, may find the file itself there.
    const auto target = userPresetFile (cleaned);
    if (target.exists() && ! isSameFile (source, target))
        return fail ("A preset named " + quoted (cleaned) + " already exists.");

#if JUCE_WINDOWS
    // The C runtime's rename takes the path in the ANSI code page; the framework's move takes
    // it in UTF-16, and over the file itself when only the letter case changes.
    const bool moved = source.moveFileTo (target);
    forgetListing();
    if (! moved)
        return fail ("Could not rename " + quoted (from) + ".");
#else
    // On POSIX systems rename silently replaces an existing target, which is why the check above
    // has to come first.
    const bool moved = std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    forgetListing();
    if (! moved)
        return fail ("Could not rename " + quoted (from) + ": " + juce::String (std::strerror (errno)).toLowerCase() + ".");
#endif

    // The name stored inside the file is not rewritten; loading goes by the file name, so just the
    // live name needs to follow.
    if (getCurrentPresetName() == from)
        setCurrentPresetName (cleaned);
    return succeed();
}

bool PresetManager::deleteUserPreset (const juce::String& name)
{
    if (findFactoryPreset (name) != nullptr)
        return fail ("Factory presets cannot be deleted.");

    const auto file = userPresetFile (name);
    // A dangling link fails existsAsFile, so the link test is what allows it to be removed.
    if (file == juce::File() || ! (file.existsAsFile() || file.isSymbolicLink()))
        return fail ("There is no user preset named " + quoted (name) + ".");

    const bool deleted = file.deleteFile();
    forgetListing();
    if (! deleted)
        return fail ("Could not delete " + quoted (name) + ".");
    // The live settings and current name stay as they were; stepPreset then finds the name in no
    // list and goes to the first or last preset.
    return succeed();
}

juce::File PresetManager::getPresetsFolder()
{
    return locatePresetsFolder();
}
} // namespace corvane
