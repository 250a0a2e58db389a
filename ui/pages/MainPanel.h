#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "ui/pages/AdvancedPanel.h"
#include "ui/pages/MainPanelDrawing.h"
#include "ui/pages/PresetBrowser.h"
#include "ui/widgets/ChevronButton.h"
#include "ui/widgets/Dialogs.h"
#include "ui/widgets/DotsButton.h"
#include "ui/widgets/EqDisplay.h"
#include "ui/widgets/GrMeter.h"
#include "ui/widgets/LevelMeter.h"
#include "ui/widgets/PowerButton.h"
#include "ui/widgets/SpectrumAnalyser.h"
#include "ui/widgets/TarnKnob.h"

namespace corvane
{
class EditorConnection;

// The main page on the 1200 x 640 canvas: header with the preset bar, the COMP, EQ,
// COLOR / CHARACTER and SPACE cards, the bottom bar, and the advanced page on top of the
// cards when its toggle is on. Every control is found by its component ID: the parameter ID
// for bound controls, otherwise one of "previousPreset", "presetName", "nextPreset", "save",
// "options", "grMeter", "eqDisplay", "inputMeter", "outputMeter", "advancedToggle", "advancedPanel",
// "compareA", "compareB", "bypass", "match".
//
// Ctrl+Z undoes the last edit, Ctrl+Shift+Z and Ctrl+Y redo it. The preset name carries a
// trailing "*" while the parameters differ from the preset of that name, or when no preset of
// that name is stored (it was deleted, or the session came from another machine).
class MainPanel : public juce::Component
{
public:
    static constexpr int canvasWidth = 1200;
    static constexpr int canvasHeight = 640;
    static constexpr float dimmedAlpha = 0.35f;
    static constexpr float dimmedSwitchAlpha = 0.5f;

    explicit MainPanel (EditorConnection& engine);
    ~MainPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    // Periodic refresh from the editor's timer: meters, EQ curve, preset name, card animation.
    void tick();
    // Re-reads the 13 switches into the cached flags and the dimming; repaints the page when a
    // flag moved. Idempotent.
    void refreshEnabledStates();

    const MainPanelFlags& getFlags() const noexcept { return flags; }
    // True while audio arrives (see tick).
    bool isAudioRunning() const noexcept { return audioRunning; }

    // Value texts under the knobs; a negative zero is never shown.
    static juce::String formatDecimals (float value, int decimals);
    static juce::String formatDelayDivision (float value);
    // A send return (0 to 10, the gain is a tenth of it) as the level it adds: "OFF", "-6.0 dB".
    static juce::String formatReturn (float value);
    // The return value for a level in dB (0 dB and above: 10).
    static double returnFromDecibels (double db);

    // Gain-reduction display step: fast rise, slow fall.
    static float smoothGainReduction (float displayed, float reading) noexcept;

    // Preset bar (MainPanelPresets.cpp). The show... operations open the asynchronous menus
    // and dialogs; the make...Callback operations build what those call with their result,
    // holding only a weak reference to the panel.
    void showPresetMenu();
    void showSaveDialog();
    void showOptionsMenu();
    void showImportDialog();

    // The list the preset name opens (see PresetBrowser), sized to fit the window.
    std::unique_ptr<PresetBrowser> createPresetBrowser();
    juce::PopupMenu createOptionsMenu();
    std::function<void (int)> makeOptionsMenuCallback();
    // Reads the name from the dialog's text editor when the result is 1.
    std::function<void (int)> makeSaveDialogCallback (juce::TextEditor* nameEditor);
    // Imports a chosen file; empty results and directories do nothing.
    std::function<void (const juce::File&)> makeImportHandler();
    // Creates the presets folder if needed and hands it to openFolder when it exists.
    void openPresetsFolder();

    // The current preset's name, or when that is a factory name a free name built from it.
    juce::String getSaveDialogInitialName() const;
    // Why the save and rename dialogs refuse a typed name (empty, a factory name), or nothing.
    juce::String getPresetNameRefusal (const juce::String& name) const;

    // What the save dialog does with a name: refuses factory names and names that are no file
    // name, asks before replacing a user preset, and says why when the save fails.
    void saveWithName (const juce::String& name);
    // Rename... and Delete... of the current user preset (factory presets have neither).
    void showRenameDialog();
    void renameCurrentPreset (const juce::String& newName);
    void deleteCurrentPreset();
    bool currentPresetIsUserPreset() const;

    // Loads a preset (or "Init") as one undo step; says why when it cannot be loaded.
    void loadPresetAsStep (const juce::String& name);
    void undo();
    void redo();
    void selectCompareSlot (int slot);

    // True while the parameters differ from the current preset as stored.
    bool isModified() const noexcept { return modified; }
    // Forgets the cached values of the current preset (after it was saved or replaced).
    void invalidatePresetReference() noexcept { referenceName = {}; }

    // Alerts and questions; replaceable so tests answer them.
    Dialogs dialogs;
    const juce::FileChooser* getImportChooser() const noexcept { return importChooser.get(); }

    // Opens a folder with the desktop's default handler; replaceable so tests launch nothing.
    std::function<bool (const juce::File&)> openFolder;
    static bool openFolderWithDesktop (const juce::File& folder);

    TarnKnob* findKnob (const juce::String& parameterId) const noexcept;
    GrMeter& getGrMeter() noexcept { return grMeter; }
    EqDisplay& getEqDisplay() noexcept { return eqDisplay; }
    const SpectrumAnalyser& getAnalyser (bool afterChain) const noexcept { return afterChain ? postAnalyser : preAnalyser; }
    LevelMeter& getInputMeter() noexcept { return inputMeter; }
    LevelMeter& getOutputMeter() noexcept { return outputMeter; }
    juce::TextButton& getPresetNameButton() noexcept { return presetNameButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getAdvancedToggle() noexcept { return advancedToggle; }
    juce::TextButton& getCompareButton (int slot) noexcept { return slot == 0 ? compareAButton : compareBButton; }
    AdvancedPanel& getAdvancedPanel() noexcept { return advancedPanel; }
    juce::TextButton& getBypassButton() noexcept { return bypassButton; }
    juce::TextButton& getMatchButton() noexcept { return matchButton; }
    juce::Slider& getTempoSlider() noexcept { return tempoSlider; }

private:
    enum Module
    {
        compModule,
        eqModule,
        colorModule,
        reverbModule,
        delayModule,
        numModules
    };

    void describeControls();
    void addTextToggle (juce::TextButton& button, const juce::String& parameterId, juce::uint32 accent, float fontSize);
    void attachButton (juce::Button& button, const juce::String& parameterId);
    void setAdvancedPageVisible (bool shouldShow);
    void placeTempo();
    bool* moduleFlag (int module) noexcept;
    bool* colourFlag (int index) noexcept;
    void refreshPresetName();
    void refreshCompareButtons();
    void refreshListeningButtons();
    void refreshFxSummary();
    void refreshMeters();
    void refreshSpectrum();
    void updatePresetReference();
    // After a save, rename, delete or import: on failure an alert with the preset manager's
    // reason (or `fallbackReason`), on success the name and mark brought up to date.
    void finishPresetChange (bool succeeded, const juce::String& failureTitle, const juce::String& fallbackReason);

    EditorConnection& engine;
    juce::AudioProcessorValueTreeState& state;

    std::vector<std::unique_ptr<TarnKnob>> knobs; // child order

    juce::TextButton consoleToggle { "CONSOLE" }, syncToggle { "SYNC" };
    juce::TextButton pingPongToggle { "PING PONG" }, lofiToggle { "LOFI" };
    juce::ComboBox reverbTypeBox;
    GrMeter grMeter;
    EqDisplay eqDisplay;
    LevelMeter inputMeter, outputMeter;
    ChevronButton previousButton { "Previous preset", false };
    ChevronButton nextButton { "Next preset", true };
    juce::TextButton presetNameButton, saveButton { "SAVE" };
    juce::TextButton compareAButton { "A" }, compareBButton { "B" };
    juce::TextButton bypassButton { "BYPASS" }, matchButton { "MATCH" };
    // The standalone program's tempo, beside what SYNC uses; absent in a host.
    juce::Slider tempoSlider { juce::Slider::LinearBar, juce::Slider::TextBoxLeft };
    DotsButton optionsButton { "More options" };
    juce::TextButton advancedToggle { "+   ADD FX / ADVANCED" };
    AdvancedPanel advancedPanel;
    SpectrumAnalyser preAnalyser, postAnalyser;
    int shownAnalyser = -1;

    std::array<std::unique_ptr<PowerButton>, numModules> moduleSwitches;
    std::array<std::unique_ptr<PowerButton>, 4> bandSwitches;   // LOW, LOW MID, HIGH MID, HIGH
    std::array<std::unique_ptr<PowerButton>, 4> colourSwitches; // DE-ESS, CHORUS, SATURATION, SHORT VERB

    MainPanelFlags flags;

    // Audio counts as running while a peak above the floor (-100 dBFS) came within the hold time;
    // the pictures and the analyser move only then.
    static constexpr float audioFloor = 1.0e-5f;
    static constexpr double audioHoldMs = 250.0;
    double lastAudioMs = -1.0e12;
    bool audioRunning = false;

    // The stored values of the current preset, for the modified mark; -1 where the preset
    // leaves a parameter as it was.
    juce::String referenceName;
    std::vector<float> referenceValues;
    bool referenceStored = false;
    bool modified = false;

    // The background (blurred shadows above all) costs far more than a frame, so it is drawn
    // once per flag set and device scale and blitted on every paint.
    juce::Image backgroundCache;
    MainPanelFlags backgroundFlags;
    float backgroundScale = 0.0f;
    std::array<std::vector<juce::Component*>, numModules> dimmingGroups;

    // Declared after the controls so they go before them.
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> buttonAttachments;
    std::unique_ptr<juce::ComboBoxParameterAttachment> reverbTypeAttachment;

    juce::Component::SafePointer<juce::AlertWindow> saveDialog;
    // Destroyed first of all.
    std::unique_ptr<juce::FileChooser> importChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
} // namespace corvane
