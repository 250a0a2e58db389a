// The preset bar's menus and dialogs. Every asynchronous callback holds only a weak
// reference to the panel and does nothing once the panel is gone.

#include "ui/pages/MainPanel.h"

#include "engine/CorvaneProcessor.h"
#include "presets/PresetFiles.h"

namespace corvane
{
namespace
{
enum OptionsItem
{
    initItem = 1,
    importItem,
    openFolderItem
};
} // namespace

juce::PopupMenu MainPanel::createPresetMenu (const juce::StringArray& names, const juce::String& currentName)
{
    auto& presets = processor.getPresetManager();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    juce::String previousCategory;

    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        auto category = presets.getFactoryCategory (name);

        if (category.isEmpty())
            category = "USER";

        if (i == 0 || category != previousCategory)
            menu.addSectionHeader (category);

        previousCategory = category;
        menu.addItem (i + 1, name, true, name == currentName);
    }

    return menu;
}

std::function<void (int)> MainPanel::makePresetMenuCallback (juce::StringArray names)
{
    return [safe = juce::Component::SafePointer<MainPanel> (this), names] (int result)
    {
        if (safe == nullptr || result < 1 || result > names.size())
            return;

        safe->processor.getPresetManager().loadPreset (names[result - 1]);
    };
}

void MainPanel::showPresetMenu()
{
    auto& presets = processor.getPresetManager();
    const auto names = presets.getAllPresetNames();

    createPresetMenu (names, presets.getCurrentPresetName())
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetNameButton),
            makePresetMenuCallback (names));
}

juce::String MainPanel::getSaveDialogInitialName() const
{
    return processor.getPresetManager().getCurrentPresetName();
}

std::function<void (int)> MainPanel::makeSaveDialogCallback (juce::TextEditor* nameEditor)
{
    return [safe = juce::Component::SafePointer<MainPanel> (this),
               editor = juce::Component::SafePointer<juce::TextEditor> (nameEditor)] (int result)
    {
        if (result != 1 || safe == nullptr || editor == nullptr)
            return;

        safe->processor.getPresetManager().savePreset (editor->getText());
    };
}

void MainPanel::showSaveDialog()
{
    if (saveDialog != nullptr)
        return;

    // Deletes itself when dismissed.
    auto* dialog = new juce::AlertWindow ("Save preset", "Preset name:", juce::MessageBoxIconType::NoIcon, this);
    dialog->setLookAndFeel (&getLookAndFeel());
    dialog->addTextEditor ("name", getSaveDialogInitialName(), {});
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    saveDialog = dialog;

    dialog->enterModalState (true, juce::ModalCallbackFunction::create (makeSaveDialogCallback (dialog->getTextEditor ("name"))), true);
}

juce::PopupMenu MainPanel::createOptionsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (initItem, "Init (reset all)");
    menu.addItem (importItem, "Import preset...");
    menu.addItem (openFolderItem, "Open presets folder");
    return menu;
}

std::function<void (int)> MainPanel::makeOptionsMenuCallback()
{
    return [safe = juce::Component::SafePointer<MainPanel> (this)] (int result)
    {
        if (safe == nullptr)
            return;

        switch (result)
        {
            case initItem: safe->processor.getPresetManager().loadPreset ("Init"); break;
            case importItem: safe->showImportDialog(); break;
            case openFolderItem: safe->openPresetsFolder(); break;
            default: break;
        }
    };
}

void MainPanel::showOptionsMenu()
{
    createOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
        makeOptionsMenuCallback());
}

std::function<void (const juce::File&)> MainPanel::makeImportHandler()
{
    return [safe = juce::Component::SafePointer<MainPanel> (this)] (const juce::File& file)
    {
        if (safe == nullptr || file.getFullPathName().isEmpty() || file.isDirectory())
            return;

        safe->processor.getPresetManager().importPreset (file);
    };
}

void MainPanel::showImportDialog()
{
    // Replacing a chooser that is still open destroys it without calling its callback.
    importChooser = std::make_unique<juce::FileChooser> ("Import Corvane preset", PresetManager::getPresetsFolder(),
        juce::String ("*") + presetFileExtension);

    importChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [handler = makeImportHandler()] (const juce::FileChooser& chooser) { handler (chooser.getResult()); });
}

void MainPanel::openPresetsFolder()
{
    const auto folder = PresetManager::getPresetsFolder();

    if (folder.getFullPathName().isEmpty())
        return;

    (void) folder.createDirectory(); // checked below

    if (folder.isDirectory() && openFolder)
        openFolder (folder);
}

bool MainPanel::openFolderWithDesktop (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return false;

#if JUCE_LINUX || JUCE_BSD
    // The desktop's opener, given the path as its own argument: the framework's
    // File::startAsProcess would run it through a shell command line here.
    juce::ChildProcess opener;
    return opener.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0);
#else
    return folder.startAsProcess();
#endif
}
} // namespace corvane
