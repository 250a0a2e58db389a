// The preset bar's menus and dialogs. Every asynchronous callback holds only a weak
// reference to the panel and does nothing once the panel is gone.

#include "ui/pages/MainPanel.h"

#include "plugin/EditHistory.h"
#include "plugin/EditorConnection.h"
#include "presets/CompareSlots.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetManager.h"
#include "ui/pages/ZoomMenu.h"

namespace corvane
{
namespace
{
// The ids start at 1 because a JUCE popup menu reports 0 when it is dismissed without a choice.
// They must also stay below zoommenu::firstItem (900), since the options callback hands an id not
// listed here to the zoom menu.
enum OptionsItem
{
    initItem = 1,
    importItem,
    openFolderItem,
    undoItem,
    redoItem,
    copyAToBItem,
    copyBToAItem,
    renameItem,
    deleteItem
};

// The character goes through CharPointer_UTF8 because juce::String's plain char constructor
// expects ASCII.
juce::String ellipsis (const juce::String& text)
{
    return text + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
}

juce::String quoted (const juce::String& name)
{
    return "'" + name + "'";
}
} // namespace

// Name i gets item id i + 1, which keeps 0 free for a dismissed menu. makePresetMenuCallback turns
// the id back with names[result - 1], so both must be given the same list in the same order.
juce::PopupMenu MainPanel::createPresetMenu (const juce::StringArray& names, const juce::String& currentName)
{
    auto& presets = engine.getPresetManager();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    juce::String previousCategory;

    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        auto category = presets.getFactoryCategory (name);

        if (category.isEmpty())
            category = "USER";

        // A heading is added whenever the category differs from the one before, so the names must
        // arrive grouped. Categories running Bass, Bass, USER, Bass would show the Bass heading
        // twice.
        if (i == 0 || category != previousCategory)
            menu.addSectionHeader (category);

        previousCategory = category;
        menu.addItem (i + 1, name, true, name == currentName);
    }

    return menu;
}

// The callback keeps its own copy of the names, so an id still maps to the list that was shown if
// presets are added or removed while the menu is open. With three names it accepts results 1 to 3,
// and 3 picks names[2].
std::function<void (int)> MainPanel::makePresetMenuCallback (juce::StringArray names)
{
    return [safe = juce::Component::SafePointer<MainPanel> (this), names] (int result) {
        if (safe == nullptr || result < 1 || result > names.size())
            return;

        safe->loadPresetAsStep (names[result - 1]);
    };
}

// The load runs inside EditHistory::perform, in the same history that the options menu's undo and
// redo items read.
void MainPanel::loadPresetAsStep (const juce::String& name)
{
    auto& presets = engine.getPresetManager();
    engine.getEditHistory().perform ("Load " + name, [&] { presets.loadPreset (name); });

    // Failure takes both signs: the requested name did not become current and there is an error
    // text. An old error text left behind after a successful load therefore raises no alert.
    if (presets.getCurrentPresetName() != name && presets.getLastError().isNotEmpty())
        dialogs.alert ("Preset not loaded", presets.getLastError());

    tick();
}

// The names are fetched once and given to both the menu and its callback. Two separate fetches
// could differ and make an id point at the wrong preset.
void MainPanel::showPresetMenu()
{
    auto& presets = engine.getPresetManager();
    const auto names = presets.getAllPresetNames();

    createPresetMenu (names, presets.getCurrentPresetName())
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetNameButton),
                        makePresetMenuCallback (names));
}

juce::String MainPanel::getSaveDialogInitialName() const
{
    return engine.getPresetManager().getCurrentPresetName();
}

// Only result 1 saves. The editor is held weakly as well as the panel, because it can be deleted
// separately and its text is read only when the callback runs.
std::function<void (int)> MainPanel::makeSaveDialogCallback (juce::TextEditor* nameEditor)
{
    return [safe = juce::Component::SafePointer<MainPanel> (this),
            editor = juce::Component::SafePointer<juce::TextEditor> (nameEditor)] (int result) {
        if (result != 1 || safe == nullptr || editor == nullptr)
            return;

        safe->saveWithName (editor->getText());
    };
}

// Checks run on the trimmed name, so " Lead " is recognised as the existing "Lead". A factory name
// is refused outright, a user preset's name needs a confirmed replacement, and another name is
// saved at once.
void MainPanel::saveWithName (const juce::String& typedName)
{
    auto& presets = engine.getPresetManager();
    const auto name = typedName.trim();

    if (presets.isFactoryPresetName (name))
    {
        dialogs.alert ("Preset not saved", quoted (name) + " is the name of a factory preset. Choose another name.");
        return;
    }

    // This may run now or later from the confirmation's callback, after this function has
    // returned, so it holds the name by value and the panel weakly.
    const auto save = [safe = juce::Component::SafePointer<MainPanel> (this), name] {
        if (safe == nullptr)
            return;

        safe->finishPresetChange (safe->engine.getPresetManager().savePreset (name), "Preset not saved",
                                  quoted (name) + " could not be saved.");
    };

    if (presets.getUserPresetNames().contains (name))
    {
        dialogs.confirm ("Save preset", "Replace " + quoted (name) + "?", "Replace",
                         [save] (bool yes) {
                             if (yes)
                                 save();
                         });
        // The answer comes through the callback. Falling through to the save below would replace
        // the preset before the user had agreed.
        return;
    }

    save();
}

// Does nothing while saveDialog is set, so repeated clicks do not stack up dialogs.
void MainPanel::showSaveDialog()
{
    if (saveDialog != nullptr)
        return;

    auto* dialog = showTextEntryDialog (this, "Save preset", "Preset name:", getSaveDialogInitialName(), "Save",
                                        [safe = juce::Component::SafePointer<MainPanel> (this)] (const juce::String& name) {
                                            if (safe != nullptr)
                                                safe->saveWithName (name);
                                        });
    saveDialog = dialog;
}

// A user preset that shares its name with a factory one counts as factory, and a current name
// found in neither list gives false too.
bool MainPanel::currentPresetIsUserPreset() const
{
    auto& presets = engine.getPresetManager();
    const auto name = presets.getCurrentPresetName();
    return ! presets.isFactoryPresetName (name) && presets.getUserPresetNames().contains (name);
}

// The menu greys its item by the same test, but that was evaluated when the menu was built and the
// current preset can change while it is open.
void MainPanel::showRenameDialog()
{
    if (! currentPresetIsUserPreset())
        return;

    const auto name = engine.getPresetManager().getCurrentPresetName();
    showTextEntryDialog (this, "Rename preset", "New name for " + quoted (name) + ":", name, "Rename",
                         [safe = juce::Component::SafePointer<MainPanel> (this)] (const juce::String& newName) {
                             if (safe != nullptr)
                                 safe->renameCurrentPreset (newName);
                         });
}

// A name that is unchanged after trimming ends quietly, as does a current preset that is not the
// user's. Only factory names are refused here; whatever else makes renameUserPreset return false
// is reported by finishPresetChange.
void MainPanel::renameCurrentPreset (const juce::String& typedName)
{
    auto& presets = engine.getPresetManager();
    const auto from = presets.getCurrentPresetName();
    const auto to = typedName.trim();

    if (to == from || ! currentPresetIsUserPreset())
        return;

    if (presets.isFactoryPresetName (to))
    {
        dialogs.alert ("Preset not renamed", quoted (to) + " is the name of a factory preset. Choose another name.");
        return;
    }

    finishPresetChange (presets.renameUserPreset (from, to), "Preset not renamed", quoted (from) + " could not be renamed.");
}

// Shared ending for save, rename, delete and import. The manager's last error is preferred as the
// reason, and the caller's text is used when that is empty, so the alert has an explanation either
// way. It should be called straight after the operation, before another one can change the last
// error.
void MainPanel::finishPresetChange (bool succeeded, const juce::String& failureTitle, const juce::String& fallbackReason)
{
    if (! succeeded)
    {
        const auto reason = engine.getPresetManager().getLastError();
        dialogs.alert (failureTitle, reason.isNotEmpty() ? reason : fallbackReason);
        return;
    }
    // Saving over the current preset changes its stored values but not its name, and
    // updatePresetReference keeps its values while the name stays the same. The reference is
    // therefore invalidated, and this happens before the tick.
    invalidatePresetReference();
    tick();
}

// The name is captured when the question is asked, so the preset deleted is the one named in the
// question even if another has been loaded in the meantime.
void MainPanel::deleteCurrentPreset()
{
    if (! currentPresetIsUserPreset())
        return;

    const auto name = engine.getPresetManager().getCurrentPresetName();
    dialogs.confirm ("Delete preset", "Delete " + quoted (name) + "? This cannot be undone.", "Delete",
                     [safe = juce::Component::SafePointer<MainPanel> (this), name] (bool yes) {
                         if (! yes || safe == nullptr)
                             return;

                         safe->finishPresetChange (safe->engine.getPresetManager().deleteUserPreset (name), "Preset not deleted",
                                                   quoted (name) + " could not be deleted.");
                     });
}

juce::PopupMenu MainPanel::createOptionsMenu()
{
    auto& history = engine.getEditHistory();
    const auto active = engine.getCompareSlots().getActiveSlot();
    const auto user = currentPresetIsUserPreset();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // The description is read only when there is a step to undo; otherwise the bare word is shown
    // greyed. A description of "Load Warm" gives "Undo Load Warm".
    menu.addItem (undoItem, history.canUndo() ? "Undo " + history.getUndoDescription() : juce::String ("Undo"), history.canUndo());
    menu.addItem (redoItem, history.canRedo() ? "Redo " + history.getRedoDescription() : juce::String ("Redo"), history.canRedo());
    menu.addSeparator();
    menu.addItem (copyAToBItem, "Copy A to B", true, false);
    menu.addItem (copyBToAItem, "Copy B to A", true, false);
    menu.addSeparator();
    menu.addItem (initItem, "Init (reset all)");
    menu.addItem (importItem, "Import preset...");
    menu.addItem (openFolderItem, "Open presets folder");
    menu.addItem (renameItem, ellipsis ("Rename"), user);
    menu.addItem (deleteItem, ellipsis ("Delete"), user);
    zoommenu::addItems (menu, *this);
    juce::ignoreUnused (active);
    return menu;
}

// The panel is checked before the engine is reached through it, because the menu can outlive the
// panel.
std::function<void (int)> MainPanel::makeOptionsMenuCallback()
{
    return [safe = juce::Component::SafePointer<MainPanel> (this)] (int result) {
        if (safe == nullptr)
            return;

        auto& slots = safe->engine.getCompareSlots();

        switch (result)
        {
            // Init is loaded as a preset of that name through loadPresetAsStep, so it goes through
            // the edit history like the other loads.
            case initItem: safe->loadPresetAsStep ("Init"); break;
            case importItem: safe->showImportDialog(); break;
            case openFolderItem: safe->openPresetsFolder(); break;
            case undoItem: safe->undo(); break;
            case redoItem: safe->redo(); break;
            case copyAToBItem: slots.copy (CompareSlots::slotA, CompareSlots::slotB); break;
            case copyBToAItem: slots.copy (CompareSlots::slotB, CompareSlots::slotA); break;
            case renameItem: safe->showRenameDialog(); break;
            case deleteItem: safe->deleteCurrentPreset(); break;
            // Both zoom ids and a dismissed menu's 0 arrive here. handleResult ignores 0, while
            // 902 becomes index 2 of the zoom sizes.
            default: zoommenu::handleResult (result, *safe); break;
        }
    };
}

void MainPanel::showOptionsMenu()
{
    createOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                                       makeOptionsMenuCallback());
}

// A cancelled chooser delivers a File with an empty path, which ends here without a message, as
// does a directory.
std::function<void (const juce::File&)> MainPanel::makeImportHandler()
{
    return [safe = juce::Component::SafePointer<MainPanel> (this)] (const juce::File& file) {
        if (safe == nullptr || file.getFullPathName().isEmpty() || file.isDirectory())
            return;

        auto& presets = safe->engine.getPresetManager();
        bool imported = false;
        // The flag is set by reference from inside the step, so this relies on perform running the
        // function before it returns.
        safe->engine.getEditHistory().perform ("Import " + file.getFileNameWithoutExtension(),
                                               [&] { imported = presets.importPreset (file); });

        safe->finishPresetChange (imported, "Preset not imported",
                                  quoted (file.getFileName()) + " is not a Corvane preset that can be read.");
    };
}

// The chooser lives in a member because launchAsync returns at once, and a local FileChooser would
// be destroyed while its dialog was still open.
void MainPanel::showImportDialog()
{
    // Replacing a chooser that is still open destroys it without calling its callback.
    importChooser = std::make_unique<juce::FileChooser> ("Import Corvane preset", PresetManager::getPresetsFolder(),
                                                         juce::String ("*") + presetFileExtension);

    importChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [handler = makeImportHandler()] (const juce::FileChooser& chooser) { handler (chooser.getResult()); });
}

// Three failures get their own message: no folder path at all, a folder that cannot be created,
// and one that exists but cannot be opened.
void MainPanel::openPresetsFolder()
{
    const auto folder = PresetManager::getPresetsFolder();

    if (folder.getFullPathName().isEmpty())
    {
        dialogs.alert ("Presets folder", "There is no presets folder: the documents folder cannot be found.");
        return;
    }

    const auto created = folder.createDirectory();

    // The folder itself is tested rather than the result of creating it, which only supplies the
    // error text. A plain file already at that path is caught here too.
    if (! folder.isDirectory())
    {
        dialogs.alert ("Presets folder", "The presets folder " + folder.getFullPathName() + " could not be created: "
                                             + created.getErrorMessage());
        return;
    }

    // An empty openFolder function skips the opening and raises no alert.
    if (openFolder && ! openFolder (folder))
        dialogs.alert ("Presets folder", "The presets folder could not be opened. It is " + folder.getFullPathName());
}

bool MainPanel::openFolderWithDesktop (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return false;

#if JUCE_LINUX || JUCE_BSD
    // The desktop's opener, given the path as its own argument: the framework's
    // File::startAsProcess would run it through a shell command line here. The opener hands
    // the folder to the file manager and exits; waiting for it reaps it and tells whether it
    // could do so.
    juce::ChildProcess opener;
    if (! opener.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0))
        return false;

    if (! opener.waitForProcessToFinish (10000))
    {
        // Still running after ten seconds: leave it be, it has probably opened the folder. Its
        // exit is collected by the next opener's start or by the process's end.
        return true;
    }
    // Exit code 0 is the opener's report of success; another code makes the caller show the
    // folder's path instead.
    return opener.getExitCode() == 0;
#else
    return folder.startAsProcess();
#endif
}

// Caches the current preset's values in normalised form, one per processor parameter and in the
// processor's order. referenceStored tells whether a factory entry or a readable file was found
// for the name. The factory list is searched first, so a user file with a factory name is not
// read.
void MainPanel::updatePresetReference()
{
    auto& presets = engine.getPresetManager();
    const auto name = presets.getCurrentPresetName();
    // An empty value list forces a rebuild even when the name has not changed.
    if (name == referenceName && ! referenceValues.empty())
        return;

    referenceName = name;
    referenceStored = false;
    const auto& parameters = state.processor.getParameters();
    // Normalised values run from 0 to 1, so -1 cannot be mistaken for one and marks a parameter
    // the preset gives no value for.
    referenceValues.assign ((size_t) parameters.size(), -1.0f);

    const auto indexOf = [&] (const juce::String& id) {
        auto* parameter = state.getParameter (id);
        return parameter != nullptr ? parameters.indexOf (parameter) : -1;
    };

    for (const auto& preset : getFactoryPresets())
    {
        if (preset.name != name)
            continue;

        referenceStored = true;
        // A factory preset sets every parameter: listed value or default.
        for (int i = 0; i < parameters.size(); ++i)
            referenceValues[(size_t) i] = parameters[i]->getDefaultValue();

        for (const auto& [id, value] : preset.values)
        {
            const auto i = indexOf (id);
            // Listed values are in the parameter's own units, so they are snapped to a legal step
            // and then normalised. In a linear range of 0 to 10 with steps of 0.5, 3.3 snaps to
            // 3.5 and is kept as 0.35. Ids without a parameter are skipped.
            if (auto* ranged = state.getParameter (id); ranged != nullptr && i >= 0)
                referenceValues[(size_t) i] = ranged->convertTo0to1 (ranged->getNormalisableRange().snapToLegalValue (value));
        }
        return;
    }

    // The name becomes part of a file path below, so separators and dot names are turned away. The
    // values then stay at -1 and referenceStored stays false.
    if (name.isEmpty() || name.containsAnyOf ("/\\") || name == "." || name == "..")
        return;

    const auto file = fileInFolder (PresetManager::getPresetsFolder(), name + presetFileExtension);
    if (file == juce::File() || ! file.existsAsFile())
        return;

    const auto tree = readPresetFile (file, state.state.getType());
    referenceStored = tree.isValid();
    // An invalid tree has no children, so the loop does nothing for an unreadable file. Unlike a
    // factory preset, a parameter missing from the file keeps -1 rather than taking its default.
    for (const auto& child : tree)
    {
        const auto i = indexOf (child.getProperty ("id").toString());
        auto* ranged = i >= 0 ? state.getParameter (child.getProperty ("id").toString()) : nullptr;
        if (ranged != nullptr && child.hasProperty ("value"))
            referenceValues[(size_t) i] = ranged->convertTo0to1 ((float) (double) child.getProperty ("value"));
    }
}
} // namespace corvane
