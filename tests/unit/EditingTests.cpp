// Undo and redo, A/B compare, the modified mark and the preset dialogs' answers, driven
// through the editor's own components without a display.

#include <gtest/gtest.h>

#include "plugin/CorvaneProcessor.h"
#include "presets/PluginState.h"
#include "presets/PresetFiles.h"
#include "ui/pages/CorvaneEditor.h"
#include "ui/pages/MainPanel.h"
#include "ui/widgets/DisplayText.h"
#include "ui/widgets/TarnLookAndFeel.h"

#if ! JUCE_WINDOWS
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <memory>

using namespace corvane;

namespace juce
{
// The framework's own step of its message loop on Linux.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Throws instead of returning null, so a mistyped ID ends the test with a named error rather than
// a crash at the first dereference. GoogleTest reports the exception as a failure of the running
// test.
juce::RangedAudioParameter& parameter (CorvaneProcessor& p, const juce::String& id)
{
    auto* found = p.getValueTreeState().getParameter (id);
    if (found == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *found;
}

// The value in the parameter's own units. getValue() gives the host's normalised 0 to 1, so the
// range has to convert it before a test can compare it with 84 % or -12 dB.
float plain (CorvaneProcessor& p, const juce::String& id)
{
    auto& found = parameter (p, id);
    return found.convertFrom0to1 (found.getValue());
}

// What a knob drag does: one gesture around several moves.
void drag (CorvaneProcessor& p, const juce::String& id, std::initializer_list<float> values)
{
    auto& found = parameter (p, id);
    // The begin and end calls are what mark these moves as one user edit. With { 61, 70, 84 } the
    // step ends at 84, and the values in between are not expected to show up in the history.
    found.beginChangeGesture();
    for (const auto v : values)
        found.setValueNotifyingHost (found.convertTo0to1 (v));
    found.endChangeGesture();
}

// What host automation does: values without gestures.
void automate (CorvaneProcessor& p, const juce::String& id, float value)
{
    // No begin or end gesture surrounds the change, and that is the difference the tests rely on:
    // such a value reaches the parameter but makes no undo step. Several tests use it to set a
    // starting value without adding to the history.
    auto& found = parameter (p, id);
    found.setValueNotifyingHost (found.convertTo0to1 (value));
}

// commandModifier is Ctrl on Windows and Linux and Cmd on macOS, so the same helper drives the
// shortcuts on every platform. The text character is 0, so a handler has to match on key code and
// modifiers.
juce::KeyPress ctrl (char key, bool shift = false)
{
    const auto mods = juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0);
    return juce::KeyPress (key, juce::ModifierKeys (mods), 0);
}

juce::File presetsFolder() { return PresetManager::getPresetsFolder(); }

// Works on the folder the PresetManager itself uses, and removes the files directly inside it that
// carry the preset extension. Subfolders and other files stay.
void removeUserPresets()
{
    // The save test puts a plain file where the folder belongs. If one of its assertions returns
    // early, that file is still there at TearDown, and without this check later tests could not
    // store presets.
    if (presetsFolder().existsAsFile())
        presetsFolder().deleteFile();
    for (const auto& f : presetsFolder().findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetFileExtension))
        f.deleteFile();
}

// Stands in for the user in front of the panel's alerts and questions.
struct DialogRecorder
{
    // Both callbacks capture this, so the recorder must live as long as the panel may still raise
    // a dialog. Declare it as a local at the top of a test, before the first call that could alert
    // or ask.
    explicit DialogRecorder (MainPanel& panel)
    {
        panel.dialogs.alert = [this] (const juce::String& title, const juce::String& message) {
            alerts.add (title + ": " + message);
        };
        panel.dialogs.confirm = [this] (const juce::String&, const juce::String& question, const juce::String&,
                                        std::function<void (bool)> answer) {
            questions.add (question);
            // The answer is given inside the question itself, so the tests can check its outcome
            // straight after the call. The flag is read at that moment, which lets a test turn a
            // "yes" into a "no" between two saves.
            answer (yes);
        };
    }

    juce::StringArray alerts, questions;
    bool yes = true;
};

// Member order matters. The editor is built on the processor, and the two references are taken
// from them, so both must be declared first; destruction runs in reverse, so the editor goes
// before its processor. GoogleTest calls SetUp after these members are constructed, which means
// the preset files are removed once the processor and editor already exist.
struct Editing : ::testing::Test
{
    void SetUp() override { removeUserPresets(); }
    void TearDown() override { removeUserPresets(); }

    CorvaneProcessor processor;
    std::unique_ptr<CorvaneEditor> editor { std::make_unique<CorvaneEditor> (processor) };
    MainPanel& panel { editor->getMainPanel() };
    EditHistory& history { processor.getEditHistory() };

    // Each gesture a second after the last, so none merge unless a test moves the clock itself.
    double clockMs = 0.0;
    // A member initialiser that runs a lambda on the spot, to install the clock while the fixture
    // is being constructed. It must stay below history and clockMs, since members are initialised
    // in declaration order. Each reading of the clock moves it on by 1000 ms, so the first gives
    // 1000 and the next 2000.
    bool clockSet = [this] {
        history.clock = [this] { return clockMs += 1000.0; };
        return true;
    }();
};
} // namespace

TEST_F (Editing, OneGestureIsOneStepNamedAfterItsChangeAndKeysUndoAndRedoIt)
{
    // Read before the drag, because both the description and the undone value are checked against
    // it. The description joins the caption, this start without decimals, an arrow and the last
    // value dragged to.
    const auto start = plain (processor, "comp");
    drag (processor, "comp", { 61.0f, 70.0f, 84.0f });
    ASSERT_TRUE (history.canUndo());
    EXPECT_EQ (history.getUndoDescription(), "COMP " + MainPanel::formatDecimals (start, 0) + juce::String (juce::CharPointer_UTF8 (" % \xe2\x86\x92 84 %")));

    // The options menu names the step.
    bool named = false;
    const auto menu = panel.createOptionsMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        named = named || it.getItem().text == "Undo " + history.getUndoDescription();
    EXPECT_TRUE (named);

    // The sequence ends on a redo: undo gives the start value, Ctrl+Shift+Z gives 84, undo goes
    // back again, and Ctrl+Y gives 84 once more. Both redo shortcuts are thus tried from an undone
    // state.
    EXPECT_TRUE (panel.keyPressed (ctrl ('z')));
    EXPECT_FLOAT_EQ (plain (processor, "comp"), start);
    EXPECT_TRUE (panel.keyPressed (ctrl ('z', true)));
    EXPECT_FLOAT_EQ (plain (processor, "comp"), 84.0f);
    EXPECT_TRUE (panel.keyPressed (ctrl ('z')));
    EXPECT_TRUE (panel.keyPressed (ctrl ('y')));
    EXPECT_FLOAT_EQ (plain (processor, "comp"), 84.0f);
    // A plain Z must be reported as not handled. In JUCE a false result passes the key on to the
    // next listener or parent, so claiming it here would take an ordinary letter away from them.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('z')));

    // A gesture that ends where it began is no step; automation never is, and undo leaves the
    // automated parameter alone.
    history.clear();
    // The second value is evaluated before drag() is entered, so it is the drive from before the
    // gesture. The knob goes to 40 and back again, and the step is judged by its two ends.
    drag (processor, "drive", { 40.0f, plain (processor, "drive") });
    automate (processor, "tone", 80.0f);
    EXPECT_FALSE (history.canUndo());

    const auto drive = plain (processor, "drive");
    drag (processor, "drive", { drive + 10.0f });
    // The tone changes after the drive step was recorded. An undo that put back a whole snapshot
    // would also take the tone back; the expected 20 shows that it restores just what the step
    // changed.
    automate (processor, "tone", 20.0f);
    panel.undo();
    EXPECT_FLOAT_EQ (plain (processor, "drive"), drive);
    EXPECT_FLOAT_EQ (plain (processor, "tone"), 20.0f);
}

TEST_F (Editing, PresetLoadsResetsAndSwitchesAreSingleStepsAndNothingIsKeptWithoutTheEditor)
{
    // This load sets the starting point and is not itself under test, so the history is cleared
    // after it. From here there are three steps: the drag to 55, the load of Radio Ready and the
    // reset to Init.
    processor.getPresetManager().loadPreset ("Brackwell");
    history.clear();
    const auto brackwellDrive = plain (processor, "drive");
    drag (processor, "drive", { 55.0f });
    // Taken after the drag and before the load. It later proves that undoing a preset load brings
    // back the edited values, with drive at 55, and not the preset as it is stored.
    const auto edited = history.takeSnapshot();

    panel.loadPresetAsStep ("Radio Ready");
    EXPECT_EQ (processor.getPresetManager().getCurrentPresetName(), "Radio Ready");
    // Calls the options menu's handler with the item ID for Init, which is what a click on that
    // item would deliver, so no menu has to be opened.
    panel.makeOptionsMenuCallback() (1); // Init
    EXPECT_EQ (processor.getPresetManager().getCurrentPresetName(), "Init");

    panel.undo();
    EXPECT_EQ (processor.getPresetManager().getCurrentPresetName(), "Radio Ready");
    // This undo must return both the name and the edits: the preset is Brackwell again, with drive
    // still at 55. The third undo then removes the drag.
    panel.undo();
    EXPECT_TRUE (history.takeSnapshot().sameValuesAs (edited));
    EXPECT_EQ (processor.getPresetManager().getCurrentPresetName(), "Brackwell");
    panel.undo();
    EXPECT_FLOAT_EQ (plain (processor, "drive"), brackwellDrive);
    EXPECT_FALSE (history.canUndo());

    // At least a hundred steps back.
    for (int i = 0; i < 120; ++i)
        drag (processor, "comp", { (float) (i % 2 == 0 ? 10 : 90) });
    // The 120 drags alternate between 10 and 90 because a gesture that ends where it began makes
    // no step. undo() returns false once nothing is left, which ends the count.
    int undone = 0;
    while (history.undo())
        ++undone;
    EXPECT_GE (undone, EditHistory::minimumSteps);

    // With the editor closed, nothing is recorded.
    history.clear();
    // Destroying the editor leaves the panel reference dangling, so nothing below may use it. The
    // history belongs to the processor and stays usable.
    editor.reset();
    drag (processor, "comp", { 33.0f });
    EXPECT_FALSE (history.canUndo());
}

TEST_F (Editing, EqHandleDragIsOneStep)
{
    auto& display = dynamic_cast<EqDisplay&> (*panel.findChildWithID ("eqDisplay"));
    history.clear();
    const auto gain = plain (processor, "mud"), frequency = plain (processor, "mudFreq");
    const auto now = juce::Time::getCurrentTime();
    // Builds a mouse event at a point in the display's own coordinates. The same point is passed
    // as the mouse-down position, so these events carry no drag distance of their own; the
    // movement lies in the positions from one event to the next.
    const auto at = [&] (juce::Point<float> p) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &display, &display, now, p, now, 1, false);
    };
    // Handle 1 belongs to the band whose gain and frequency are the mud and mudFreq parameters,
    // shown as LOW MID. Its position is asked for rather than written down, so the test doesn't
    // depend on the display's size.
    const auto handle = display.getHandlePosition (1);
    display.mouseDown (at (handle));
    // Twenty moves, one pixel right and one pixel up at a time, since y grows downwards. They
    // change frequency and gain together, so two parameters are edited in what must still be a
    // single step.
    for (int i = 1; i <= 20; ++i)
        display.mouseDrag (at (handle + juce::Point<float> ((float) i, (float) -i)));
    display.mouseUp (at (handle + juce::Point<float> (20.0f, -20.0f)));

    ASSERT_TRUE (history.canUndo());
    EXPECT_TRUE (history.getUndoDescription().startsWith ("LOW MID ")) << history.getUndoDescription();
    // One undo has to return both parameters and leave the history empty. If gain and frequency
    // were recorded apart, canUndo() would still be true here.
    history.undo();
    EXPECT_FALSE (history.canUndo());
    EXPECT_FLOAT_EQ (plain (processor, "mud"), gain);
    EXPECT_FLOAT_EQ (plain (processor, "mudFreq"), frequency);

    // A double-click reset of the band is one step too.
    display.mouseDoubleClick (at (display.getHandlePosition (1)));
    // The undo above has put the band back where it started, so the same gain and frequency serve
    // as the reference for the reset as well.
    ASSERT_TRUE (history.canUndo());
    history.undo();
    EXPECT_FALSE (history.canUndo());
    EXPECT_FLOAT_EQ (plain (processor, "mud"), gain);
    EXPECT_FLOAT_EQ (plain (processor, "mudFreq"), frequency);
}

TEST_F (Editing, CompareSlotsSwitchCopyAndUndo)
{
    auto& slots = processor.getCompareSlots();
    drag (processor, "drive", { 20.0f });
    EXPECT_EQ (slots.getActiveSlot(), CompareSlots::slotA);

    // B starts as a copy of A.
    panel.getCompareButton (1).onClick();
    EXPECT_EQ (slots.getActiveSlot(), CompareSlots::slotB);
    EXPECT_TRUE (panel.getCompareButton (1).getToggleState());
    EXPECT_FALSE (panel.getCompareButton (0).getToggleState());
    EXPECT_FLOAT_EQ (plain (processor, "drive"), 20.0f);

    // Changes B alone. Switching away must store the live 70 in B before A's 20 is loaded, or the
    // second switch could not bring the 70 back.
    drag (processor, "drive", { 70.0f });
    panel.selectCompareSlot (CompareSlots::slotA);
    EXPECT_FLOAT_EQ (plain (processor, "drive"), 20.0f);
    panel.selectCompareSlot (CompareSlots::slotB);
    EXPECT_FLOAT_EQ (plain (processor, "drive"), 70.0f);

    // A switch is one step.
    EXPECT_EQ (history.getUndoDescription(), "Switch to B");
    // Undoing a switch has to move the active slot back together with the values. If it restored
    // just the values, B would be left active while holding A's 20.
    panel.undo();
    EXPECT_EQ (slots.getActiveSlot(), CompareSlots::slotA);
    EXPECT_FLOAT_EQ (plain (processor, "drive"), 20.0f);
    panel.redo();
    EXPECT_EQ (slots.getActiveSlot(), CompareSlots::slotB);
    EXPECT_FLOAT_EQ (plain (processor, "drive"), 70.0f);

    // Copy B to A while B is live: A takes B's settings.
    slots.copy (CompareSlots::slotB, CompareSlots::slotA);
    // Live B holds 70 and A held 20 before the copy. Selecting A now gives 70, which shows the
    // copy took the live settings.
    panel.selectCompareSlot (CompareSlots::slotA);
    EXPECT_FLOAT_EQ (plain (processor, "drive"), 70.0f);
    // Two undos are needed since the switch and the copy are separate steps. The first makes B
    // live again, the second gives A its 20 back, and selecting A afterwards confirms it.
    panel.undo(); // the switch
    panel.undo(); // the copy
    panel.selectCompareSlot (CompareSlots::slotA);
    EXPECT_FLOAT_EQ (plain (processor, "drive"), 20.0f);

    // Copy A to B while A is live: the live settings stay, B becomes them.
    slots.copy (CompareSlots::slotA, CompareSlots::slotB);
    EXPECT_FLOAT_EQ (plain (processor, "drive"), 20.0f);
    // B held 70 until the copy. Reading 20 after the switch shows that its contents were replaced,
    // while the check before it shows the live slot was not disturbed.
    panel.selectCompareSlot (CompareSlots::slotB);
    EXPECT_FLOAT_EQ (plain (processor, "drive"), 20.0f);
}

TEST_F (Editing, BothSlotsTravelInTheHostStateAndOlderBlocksStillLoad)
{
    auto& slots = processor.getCompareSlots();
    drag (processor, "drive", { 20.0f });
    // Set while A is still active, so the name belongs to slot A. The name set after the switch
    // belongs to B, and the reopened processor has to tell the two apart.
    processor.getPresetManager().setCurrentPresetName ("Take A");
    slots.select (CompareSlots::slotB);
    drag (processor, "drive", { 70.0f });
    processor.getPresetManager().setCurrentPresetName ("Take B");

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    {
        // A fresh processor has no earlier state to lean on, so whatever it reports comes from the
        // block: B live with 70, and A waiting with 20 under its own name.
        CorvaneProcessor reopened;
        reopened.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (reopened.getCompareSlots().getActiveSlot(), CompareSlots::slotB);
        EXPECT_FLOAT_EQ (plain (reopened, "drive"), 70.0f);
        reopened.getCompareSlots().select (CompareSlots::slotA);
        EXPECT_FLOAT_EQ (plain (reopened, "drive"), 20.0f);
        EXPECT_EQ (reopened.getPresetManager().getCurrentPresetName(), "Take A");

        // The compare child never reaches the parameter tree, so preset files never carry it.
        EXPECT_FALSE (reopened.getValueTreeState().state.getChildWithName (compareChildTag).isValid());
    }

    // A block written before the slots existed: everything loads, A is live and B a copy.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    // Without the parsed XML or its compare child, the steps below would dereference null or prove
    // nothing, so both checks stop the test at once.
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName (compareChildTag), nullptr);
    xml->removeChildElement (xml->getChildByName (compareChildTag), true);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);
    {
        CorvaneProcessor reopened;
        // The full block is loaded first on purpose. It leaves B active and A holding 20, so the
        // older block has to clear that away: A becomes active and both slots read 70. On a fresh
        // processor a leftover slot could go unnoticed.
        reopened.setStateInformation (block.getData(), (int) block.getSize());
        reopened.setStateInformation (older.getData(), (int) older.getSize());
        EXPECT_EQ (reopened.getCompareSlots().getActiveSlot(), CompareSlots::slotA);
        EXPECT_FLOAT_EQ (plain (reopened, "drive"), 70.0f);
        reopened.getCompareSlots().select (CompareSlots::slotB);
        EXPECT_FLOAT_EQ (plain (reopened, "drive"), 70.0f);
    }

    // A reader that knows nothing of the slots reads the parameters and carries the child along.
    {
        CorvaneProcessor reopened;
        // Reads straight into the parameter tree, bypassing setStateInformation and with it the
        // slot handling. The live values and name are B's, the slot that was active when the block
        // was written.
        ASSERT_TRUE (readPluginState (reopened.getValueTreeState(), block.getData(), (int) block.getSize()));
        EXPECT_FLOAT_EQ (plain (reopened, "drive"), 70.0f);
        EXPECT_EQ (reopened.getPresetManager().getCurrentPresetName(), "Take B");
    }
}

TEST_F (Editing, ModifiedMarkFollowsTheStoredPreset)
{
    DialogRecorder user (panel);
    // Runs the panel's update by hand before reading the button, because no message loop is
    // running to do it. Reading the caption without it could return the text from before the last
    // edit.
    const auto shown = [&] {
        panel.tick();
        return panel.getPresetNameButton().getButtonText();
    };

    panel.loadPresetAsStep ("Brackwell");
    EXPECT_EQ (shown(), "BRACKWELL");
    drag (processor, "drive", { 61.0f });
    EXPECT_EQ (shown(), "BRACKWELL*");
    // The mark has to vanish on undo, so it must come from comparing the current values with the
    // stored preset; a flag that is merely set on the first edit would fail here.
    panel.undo();
    EXPECT_EQ (shown(), "BRACKWELL");

    drag (processor, "drive", { 61.0f });
    // Saving makes the current sound the new reference: drive 61 no longer counts as a change, and
    // the tone moved afterwards does. Loading the preset again then shows that the 61 really was
    // stored.
    panel.saveWithName ("Late Take");
    EXPECT_EQ (shown(), "LATE TAKE");
    drag (processor, "tone", { 10.0f });
    EXPECT_EQ (shown(), "LATE TAKE*");
    panel.loadPresetAsStep ("Late Take");
    EXPECT_EQ (shown(), "LATE TAKE");
    EXPECT_FLOAT_EQ (plain (processor, "drive"), 61.0f);

    // Capitals for every script, whatever the C library's locale.
    panel.saveWithName (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xc3\xbcn\xc3\xaf")));
    EXPECT_EQ (shown(), juce::String (juce::CharPointer_UTF8 ("CAF\xc3\x89 \xc3\x9cN\xc3\x8f")));
}

TEST (DisplayText, UpperCaseCoversTheCommonScripts)
{
    // Pairs of UTF-8 input and expected output, chosen where simple case mapping goes wrong: ß
    // becomes two letters, so the text grows; ÷ sits among the Latin-1 letters but must not
    // change; ÿ maps outside that block; final sigma becomes the ordinary capital. "STRASSE"'s
    // input is split into two literals because a hex escape would otherwise swallow the following
    // e as another digit.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        { "abc xyz 123", "ABC XYZ 123" },
        { "\xc3\xa0\xc3\xa9\xc3\xb8\xc3\xbe\xc3\xb7\xc3\xbf", "\xc3\x80\xc3\x89\xc3\x98\xc3\x9e\xc3\xb7\xc5\xb8" }, // àéøþ÷ÿ
        { "stra\xc3\x9f"
          "e",
          "STRASSE" },
        { "\xc5\x82\xc3\xb3\xc5\xbc\xc4\x87 \xc4\xb1", "\xc5\x81\xc3\x93\xc5\xbb\xc4\x86 I" },                                        // łóżć ı
        { "\xce\xb1\xce\xb2\xce\xac\xcf\x82", "\xce\x91\xce\x92\xce\x86\xce\xa3" },                                                   // αβάς
        { "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd1\x91", "\xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2 \xd0\x81" }, // привет ё
        { "\xe1\xba\xa1\xe1\xbb\x87", "\xe1\xba\xa0\xe1\xbb\x86" },                                                                   // ạệ
        { "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xa4", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xa4" },                                 // no case
    };
    for (const auto& c : cases)
        EXPECT_EQ (toDisplayUpperCase (juce::String (juce::CharPointer_UTF8 (c.in))), juce::String (juce::CharPointer_UTF8 (c.out))) << c.in;
}

TEST_F (Editing, SaveRefusesFactoryNamesAsksBeforeReplacingAndSaysWhyItFailed)
{
    DialogRecorder user (panel);
    auto& presets = processor.getPresetManager();

    // A factory name must be refused outright, with an alert and no file. A user file of that name
    // would leave two presets answering to one name.
    panel.saveWithName ("Brackwell");
    ASSERT_EQ (user.alerts.size(), 1);
    EXPECT_TRUE (user.alerts[0].contains ("factory preset")) << user.alerts[0];
    EXPECT_FALSE (presetsFolder().getChildFile ("Brackwell.cvp").exists());

    drag (processor, "drive", { 10.0f });
    panel.saveWithName ("Mine");
    // No question may appear for a new name. Replacing is the case that asks, and the next save of
    // the same name reaches it.
    EXPECT_TRUE (user.questions.isEmpty());
    EXPECT_TRUE (presetsFolder().getChildFile ("Mine.cvp").existsAsFile());

    // Over an existing user preset: asked first; "no" keeps the file as it was.
    drag (processor, "drive", { 90.0f });
    user.yes = false;
    panel.saveWithName ("Mine");
    EXPECT_EQ (user.questions.joinIntoString ("|"), "Replace 'Mine'?");
    // Loading shows that the file still holds 10 after the "no". It also overwrites the live 90,
    // which is why the drive is dragged up again before the save that is confirmed.
    panel.loadPresetAsStep ("Mine");
    EXPECT_FLOAT_EQ (plain (processor, "drive"), 10.0f);
    drag (processor, "drive", { 90.0f });
    user.yes = true;
    panel.saveWithName ("Mine");
    // Init comes in between so that the 90 read afterwards must come from the file and cannot
    // simply be the value that was still live.
    panel.loadPresetAsStep ("Init");
    panel.loadPresetAsStep ("Mine");
    EXPECT_FLOAT_EQ (plain (processor, "drive"), 90.0f);

    // A name that is no file name, and a folder that cannot be written: the manager's reason.
    user.alerts.clear();
    panel.saveWithName ("  ");
    ASSERT_EQ (user.alerts.size(), 1);
    EXPECT_EQ (user.alerts[0], "Preset not saved: " + presets.getLastError());

    removeUserPresets();
    // The folder is replaced by a plain file of the same name. Creating a preset inside it must
    // then fail on any platform, without having to change permissions.
    presetsFolder().deleteRecursively();
    ASSERT_TRUE (presetsFolder().replaceWithText ("not a folder"));
    user.alerts.clear();
    panel.saveWithName ("Nowhere");
    ASSERT_EQ (user.alerts.size(), 1);
    EXPECT_TRUE (presets.getLastError().isNotEmpty());
    EXPECT_EQ (user.alerts[0], "Preset not saved: " + presets.getLastError());
    presetsFolder().deleteFile();
}

TEST_F (Editing, ImportOfABadFileSaysWhy)
{
    DialogRecorder user (panel);
    const auto bad = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-bad-import.cvp");
    ASSERT_TRUE (bad.replaceWithText ("<nonsense"));
    // The handler is called with a file directly, as if a file chooser had returned it. The
    // content is XML that breaks off, so parsing fails before any parameter can change, and no
    // undo step may appear.
    panel.makeImportHandler() (bad);
    ASSERT_EQ (user.alerts.size(), 1);
    EXPECT_TRUE (user.alerts[0].startsWith ("Preset not imported: ")) << user.alerts[0];
    // The prefix alone is 21 characters, so a length above 25 means that at least five characters
    // of an actual reason follow it.
    EXPECT_TRUE (user.alerts[0].length() > 25);
    EXPECT_FALSE (history.canUndo());
    bad.deleteFile();
}

TEST_F (Editing, RenameAndDeleteTouchOnlyUserPresets)
{
    DialogRecorder user (panel);
    auto& presets = processor.getPresetManager();

    // Builds the menu afresh for each question, because the enabled state depends on the preset
    // that is current at that moment. The first item whose text begins with the given word
    // decides; with no such item the result is false.
    const auto enabled = [&] (const juce::String& start) {
        const auto menu = panel.createOptionsMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text.startsWith (start))
                return it.getItem().isEnabled;
        return false;
    };

    panel.loadPresetAsStep ("Brackwell");
    EXPECT_FALSE (enabled ("Rename"));
    EXPECT_FALSE (enabled ("Delete"));
    // Calls the actions directly, past the disabled menu items. They have to refuse a factory
    // preset themselves, and without asking anything.
    panel.renameCurrentPreset ("Stolen");
    panel.deleteCurrentPreset();
    EXPECT_EQ (presets.getCurrentPresetName(), "Brackwell");
    EXPECT_TRUE (user.questions.isEmpty());

    panel.saveWithName ("First");
    EXPECT_TRUE (enabled ("Rename"));
    panel.renameCurrentPreset ("Radio Ready"); // a factory name
    // Counts the alerts of the whole test so far, so it also shows that the refused calls on
    // Brackwell raised none. The preset is still First, as the next rename needs.
    EXPECT_EQ (user.alerts.size(), 1);
    panel.renameCurrentPreset ("Second");
    EXPECT_EQ (presets.getCurrentPresetName(), "Second");
    EXPECT_FALSE (presetsFolder().getChildFile ("First.cvp").exists());
    EXPECT_TRUE (presetsFolder().getChildFile ("Second.cvp").existsAsFile());

    user.yes = false;
    panel.deleteCurrentPreset();
    EXPECT_EQ (user.questions.joinIntoString ("|"), "Delete 'Second'? This cannot be undone.");
    EXPECT_TRUE (presetsFolder().getChildFile ("Second.cvp").existsAsFile());
    user.yes = true;
    panel.deleteCurrentPreset();
    EXPECT_FALSE (presetsFolder().getChildFile ("Second.cvp").exists());
    // The sound stays, but nothing of that name is stored any more.
    panel.tick();
    // With the file gone there is nothing left to compare the sound with, so it counts as modified
    // even though no value has changed.
    EXPECT_EQ (panel.getPresetNameButton().getButtonText(), "SECOND*");
    EXPECT_TRUE (panel.isModified());
}

TEST_F (Editing, OpenPresetsFolderSaysWhenItCannot)
{
    DialogRecorder user (panel);
    panel.openFolder = [] (const juce::File&) { return false; };
    panel.openPresetsFolder();
    ASSERT_EQ (user.alerts.size(), 1);
    EXPECT_TRUE (user.alerts[0].contains (presetsFolder().getFullPathName()));

#if ! JUCE_WINDOWS // there the shell opens the folder: no program of the test's to stand in for it
    // The real opener: reaped when it exits, false when it fails or is missing.
    const auto bin = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-opener-test");
    bin.deleteRecursively();
    bin.createDirectory();
    // Copied into a String because setenv may invalidate the pointer that getenv returned. An
    // unset PATH becomes an empty text.
    const juce::String oldPath (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "");
    // PATH now names just the empty test folder, so a real desktop opener on the machine can't be
    // started, and whichever xdg-open the test writes there is the one found.
    setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);

    EXPECT_FALSE (MainPanel::openFolderWithDesktop (presetsFolder())); // no xdg-open at all

    const auto opener = bin.getChildFile ("xdg-open");
    for (const auto& [script, opened] : { std::pair { "#!/bin/sh\nexit 0\n", true }, std::pair { "#!/bin/sh\nexit 3\n", false } })
    {
        // The line ending is given because JUCE's default here is CR LF, and a carriage return
        // after #!/bin/sh would keep the script from starting. The scripts use an absolute shell
        // path and its built-in exit, so the narrowed PATH doesn't affect them.
        opener.replaceWithText (script, false, false, "\n");
        opener.setExecutePermission (true);
        EXPECT_EQ (MainPanel::openFolderWithDesktop (presetsFolder()), opened);
        errno = 0;
        // With no children left, waitpid returns -1 and sets errno to ECHILD. It would return 0
        // for a child still running and a process ID for one that had ended without being
        // collected, so either leftover shows up.
        EXPECT_EQ (waitpid (-1, nullptr, WNOHANG), -1) << "a child is left to reap";
        EXPECT_EQ (errno, ECHILD);
    }

    // The environment belongs to the whole process, so later tests in the same run would otherwise
    // look up programs in a deleted folder.
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    bin.deleteRecursively();
#endif
}

TEST_F (Editing, TypedValuesAreCheckedAndClamped)
{
    // Marks a row whose resulting value is not compared. NaN equals nothing, itself included, so
    // the rows are tested with std::isnan.
    constexpr float anyValue = std::numeric_limits<float>::quiet_NaN();
    // Numbers outside the range are accepted and clamped: 250 becomes 100, and "1.2k" means 1200,
    // which ends at bodyFreq's limit of 400. Text that is no single number is refused, as is
    // 1e999, which overflows. A slash is refused for comp but accepted for dlyTime, where 1/8 is
    // one of the choices.
    const struct
    {
        const char* id;
        const char* typed;
        bool accepted;
        float value;
    } cases[] = {
        { "comp", "84", true, 84.0f },
        { "comp", " 250 ", true, 100.0f },
        { "body", "4.5 dB", true, 4.5f },
        { "body", "-30", true, -12.0f },
        { "bodyFreq", "1.2k", true, 400.0f },
        { "airFreq", "12 kHz", true, 12000.0f },
        { "revType", "Hall", true, 1.0f },
        { "dlyTime", "1/8", true, anyValue },
        { "comp", "abc", false, 0.0f },
        { "comp", "", false, 0.0f },
        { "comp", "12/3", false, 0.0f },
        { "comp", "e5", false, 0.0f },
        { "comp", "1e999", false, 0.0f },
    };
    for (const auto& c : cases)
    {
        // Looks on the main page first and then through the cards of the advanced page, stopping
        // at the first match. Parameters such as bodyFreq have their knob on a card.
        auto* knob = panel.findKnob (c.id);
        TarnKnob* cardKnob = nullptr;
        if (knob == nullptr)
            for (int i = 0; i < panel.getAdvancedPanel().getNumCards() && cardKnob == nullptr; ++i)
                cardKnob = panel.getAdvancedPanel().getCard (i).findKnob (c.id);
        auto* target = knob != nullptr ? knob : cardKnob;
        if (target == nullptr)
        {
            // revType is a combo box on the page; check the parameter's text entry through a free knob.
            TarnKnob free (processor.getValueTreeState(), c.id, {}, {}, {});
            juce::String shown;
            EXPECT_EQ (free.setValueFromText (c.typed, shown), c.accepted) << c.id << " " << c.typed;
            if (c.accepted && ! std::isnan (c.value))
            {
                EXPECT_FLOAT_EQ (plain (processor, c.id), c.value) << c.id << " " << c.typed;
            }
            continue;
        }

        // Rows run in order on the same processor, so comp still holds the 100 from an earlier row
        // when the refused texts arrive. Comparing with the value just before the entry keeps each
        // row independent of those above it.
        const auto before = plain (processor, c.id);
        juce::String shown;
        EXPECT_EQ (target->setValueFromText (c.typed, shown), c.accepted) << c.id << " " << c.typed;
        if (! c.accepted)
        {
            EXPECT_FLOAT_EQ (plain (processor, c.id), before) << c.typed;
            EXPECT_TRUE (shown.contains ("not a value")) << shown;
            continue;
        }
        if (! std::isnan (c.value))
        {
            EXPECT_FLOAT_EQ (plain (processor, c.id), c.value) << c.id << " " << c.typed;
        }
        // For an accepted entry the text handed back must be what the knob now displays, so a
        // clamped 250 is reported as the value at the limit and not as typed.
        EXPECT_EQ (shown, target->getValueText());
    }

    // A typed value is one step; Reset to default another.
    history.clear();
    juce::String shown;
    auto& comp = *panel.findKnob ("comp");
    comp.setValueFromText ("40", shown);
    // Follows the typed 40 on the same knob. The fixture's clock puts a second or more between the
    // two, so they stay separate, and a single undo takes back the reset and returns to 40.
    comp.resetToDefault();
    EXPECT_FLOAT_EQ (plain (processor, "comp"), parameter (processor, "comp").convertFrom0to1 (parameter (processor, "comp").getDefaultValue()));
    panel.undo();
    EXPECT_FLOAT_EQ (plain (processor, "comp"), 40.0f);

    // The right-click menu offers both (and, in a host that gives one, the host's own items first).
    juce::StringArray items;
    const auto menu = comp.createContextMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (it.getItem().text);
    EXPECT_EQ (items.joinIntoString ("|"), juce::String (juce::CharPointer_UTF8 ("Enter value\xe2\x80\xa6|Reset to default")));
}

TEST_F (Editing, TabWalksTheKnobsInOrderAndArrowsStepTheFocusedOne)
{
    auto traverser = panel.createKeyboardFocusTraverser();
    juce::StringArray knobs;
    // The focus order lists the sliders inside the knobs, so the knob is found as the parent.
    // Requiring the panel as the knob's own parent leaves out those on the advanced page's cards.
    for (auto* c : traverser->getAllComponents (&panel))
        if (auto* knob = dynamic_cast<TarnKnob*> (c->getParentComponent()); knob != nullptr && knob->getParentComponent() == &panel)
            knobs.add (knob->getComponentID());
    EXPECT_EQ (knobs.joinIntoString (" "), "comp body mud presence air deess chorus drive tone shortVerb revReturn "
                                           "revPreDelay revDecay revWidth dlyReturn dlyTime dlyFeedback input output");
    auto& comp = *panel.findKnob ("comp");
    auto& body = *panel.findKnob ("body");
    EXPECT_EQ (traverser->getNextComponent (&comp.getSlider()), &body.getSlider());
    EXPECT_EQ (traverser->getPreviousComponent (&body.getSlider()), &comp.getSlider());

    // Up a hundredth of the travel, Shift a thousandth (at least one step of the grid).
    history.clear();
    automate (processor, "body", 0.0f);
    // A hundredth of 24 dB is 0.24, which the 0.1 dB grid turns into 0.2. With Shift a thousandth
    // is 0.024, which would round to no move at all, so one grid step is taken instead: 0.2 down
    // to 0.1.
    EXPECT_TRUE (body.getSlider().keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (plain (processor, "body"), 0.2f, 1e-4f); // 24 dB of travel
    EXPECT_TRUE (body.getSlider().keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (plain (processor, "body"), 0.1f, 1e-4f); // the 0.1 dB grid
    // The focused slider must leave Ctrl+Z alone, or the panel's undo shortcut would stop working
    // as soon as a knob had the focus.
    EXPECT_FALSE (body.getSlider().keyPressed (ctrl ('z')));
    panel.undo();
    EXPECT_NEAR (plain (processor, "body"), 0.2f, 1e-4f);

    // The focused knob shows a ring: its picture differs from the unfocused one.
    editor->setSize (1200, 640);
    // Paints the knob and its children into a cleared image of the knob's size, so the pictures
    // with and without focus can be compared pixel by pixel without a screen.
    const auto render = [&] {
        juce::Image image (juce::Image::ARGB, (int) body.getWidth(), body.getHeight(), true);
        juce::Graphics g (image);
        body.paintEntireComponent (g, false);
        return image;
    };
    const auto plainImage = render();

    // Keyboard focus needs a window; `make test` runs this again under a virtual X server.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        // With the variable set, having no display is a failure, so a run that is meant to cover
        // the focus ring can't pass by skipping it. Otherwise the rest is skipped, after the order
        // and arrow key checks have already run.
        if (std::getenv ("CORVANE_TEST_REQUIRE_DISPLAY") != nullptr)
            FAIL() << "no display";
        GTEST_SKIP() << "no display";
    }
    editor->addToDesktop (0);
    editor->setVisible (true);
    body.getSlider().grabKeyboardFocus();
    // The window takes the keyboard when the server says so, which on a loaded machine may take
    // seconds.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! body.getSlider().hasKeyboardFocus (false) && juce::Time::getMillisecondCounter() < deadline)
    {
        // Nothing else runs the message loop in this test, so window events are handled here by
        // hand. The argument true makes the call return when the queue is empty instead of
        // waiting, which keeps the deadline in force.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (20);
        // Asked again on every round, since a request made before the window was active may have
        // had no effect.
        body.getSlider().grabKeyboardFocus();
    }
    ASSERT_TRUE (body.getSlider().hasKeyboardFocus (false));
    const auto focused = render();
    bool differs = false;
    for (int y = 0; y < focused.getHeight() && ! differs; ++y)
        for (int x = 0; x < focused.getWidth() && ! differs; ++x)
            differs = focused.getPixelAt (x, y) != plainImage.getPixelAt (x, y);
    EXPECT_TRUE (differs);
}

TEST_F (Editing, TooltipsHaveAWindowAndTheirTexts)
{
    // Until the mouse moves over the editor there is no window polling the pointer.
    EXPECT_FALSE (editor->hasTooltipWindow());
    // The window that shows them lives in the editor, so it works inside any host's window.
    auto& tips = editor->getTooltipWindow();
    EXPECT_EQ (tips.getParentComponent(), editor.get());

    const auto tip = [] (juce::Component* c) {
        // dynamic_cast on a null pointer gives null, so a wrong component ID yields "(none)" in
        // the comparison below and the test reports it instead of crashing.
        auto* client = dynamic_cast<juce::TooltipClient*> (c);
        return client != nullptr ? client->getTooltip() : juce::String ("(none)");
    };
    EXPECT_EQ (tip (panel.findChildWithID ("presetName")), "Choose preset");
    EXPECT_EQ (tip (panel.findChildWithID ("revType")), "Reverb type");
    EXPECT_EQ (tip (panel.findChildWithID ("compOn")), "Turn COMP on/off");
    EXPECT_TRUE (tip (panel.findChildWithID ("compareB")).isNotEmpty());
    EXPECT_EQ (tip (panel.getAdvancedPanel().findCard ("FLANGER")->getSyncToggle()), "Sync the rate to the DAW tempo");
}

namespace
{
std::vector<TarnKnob*> allKnobs (MainPanel& panel)
{
    std::vector<TarnKnob*> found;
    // A std::function rather than a plain lambda because it calls itself. A knob is collected
    // without looking inside it, while any other component is searched, so knobs are found however
    // deeply they are nested.
    const std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* knob = dynamic_cast<TarnKnob*> (child))
                found.push_back (knob);
            else
                walk (*child);
        }
    };
    walk (panel);
    return found;
}

// A value text carries its unit, or is a name that needs none (a note length, OFF, a factor).
bool showsItsUnit (const juce::String& text)
{
    // Takes the text after the last space, so "4.5 dB" gives "dB". When there is no space JUCE
    // returns the whole text, which is why the space is checked separately: a bare "dB" without a
    // number must not pass.
    const auto unit = text.fromLastOccurrenceOf (" ", false, false);
    return (text.containsChar (' ') && juce::StringArray { "dB", "%", "Hz", "kHz", "ms", "s", "bits" }.contains (unit))
           || text == "OFF" || text.containsChar ('/') || (text.startsWith ("x") && text.substring (1).containsOnly ("0123456789"));
}
} // namespace

TEST_F (Editing, EveryControlHasOneNameAndEveryValueItsUnit)
{
    // Each knob on both pages: a step names it as the editor does and shows its value texts.
    for (auto* knob : allKnobs (panel))
    {
        auto* p = knob->getParameter();
        ASSERT_NE (p, nullptr) << knob->getCaption();
        const auto id = p->getParameterID();
        // The caption may be the short form shown on a card or group, with the full name adding
        // what it belongs to: "REVERB RETURN" has to end with the knob's caption.
        EXPECT_TRUE (knob->getFullName().endsWith (knob->getCaption())) << id << ": " << knob->getFullName();

        // Both ends and an uneven point between them, because a text may switch form along the
        // range, for example to OFF at the bottom or from Hz to kHz.
        for (const auto v : { 0.0f, 0.37f, 1.0f })
        {
            p->setValueNotifyingHost (v);
            EXPECT_TRUE (showsItsUnit (knob->getValueText())) << id << ": '" << knob->getValueText() << "'";
        }

        // Starts in the middle so that a step of a tenth has room to move and does not end up
        // clamped at a limit. The change has no gesture, so the step's description starts from
        // exactly this value.
        p->setValueNotifyingHost (0.5f);
        const auto before = knob->getValueText();
        knob->stepBy (0.1);
        const auto description = history.getUndoDescription();
        EXPECT_EQ (description, knob->getFullName() + " " + before + juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 ")) + knob->getValueText()) << id;
    }

    // The band the knob calls HIGH MID is HIGH MID in the undo list too.
    auto& presence = *panel.findKnob ("presence");
    history.clear();
    juce::String ignored;
    // Entry and key press are separate steps thanks to the fixture's clock, so the description
    // starts at 3.8. The key press adds 0.2 dB, a hundredth of the 24 dB range on the 0.1 dB grid.
    presence.setValueFromText ("3.8", ignored);
    presence.stepBy (TarnKnob::keyStep);
    EXPECT_EQ (history.getUndoDescription(), juce::String (juce::CharPointer_UTF8 ("HIGH MID 3.8 dB \xe2\x86\x92 4.0 dB")));
    EXPECT_EQ (presence.getValueLimitsText(), "-12.0 dB to 12.0 dB");

    // A send return reads as the level it adds; typed levels are in the same units.
    auto& send = *panel.findKnob ("revReturn");
    juce::String shown;
    EXPECT_TRUE (send.setValueFromText ("-6 dB", shown));
    EXPECT_EQ (shown, "-6.0 dB");
    // -6 dB is a gain of about one half, and the parameter is expected near 5 for it. The
    // tolerance allows for that rounding. Silence has no decibel figure, which is why "off" is
    // both typed and shown as a word.
    EXPECT_NEAR (plain (processor, "revReturn"), 5.0f, 0.01f);
    EXPECT_TRUE (send.setValueFromText ("off", shown));
    EXPECT_EQ (shown, "OFF");
    EXPECT_EQ (send.getFullName(), "REVERB RETURN");

    // A decimal comma is the point.
    EXPECT_TRUE (panel.findKnob ("body")->setValueFromText ("-3,5", shown));
    EXPECT_FLOAT_EQ (plain (processor, "body"), -3.5f);
    // The main page has no knob for this parameter, so the lookup must return null. The typed
    // value test depends on that result to go on to the cards.
    EXPECT_TRUE (panel.findKnob ("bodyFreq") == nullptr);
}

TEST_F (Editing, CardCaptionsShareOneSizeAndKeepApart)
{
    panel.getAdvancedToggle().triggerClick();
    auto& page = panel.getAdvancedPanel();
    // A set keeps distinct values, so a size of one at the end means that every height collected
    // was exactly equal.
    std::set<float> heights;
    for (int i = 0; i < page.getNumCards(); ++i)
    {
        auto& card = page.getCard (i);
        std::vector<juce::Rectangle<float>> captions;
        for (auto* child : card.getChildren())
            if (auto* knob = dynamic_cast<TarnKnob*> (child); knob != nullptr && knob->isVisible())
            {
                heights.insert (knob->getCaptionFontHeight());
                // Caption bounds are relative to their own knob. They are converted to the card's
                // coordinates, as positions from different knobs could not be compared otherwise.
                captions.push_back (card.getLocalArea (knob, knob->getCaptionBounds()));
            }
        // Sorted from left to right so that neighbours end up next to each other. The gap is
        // measured along x alone, which treats a card's captions as one row; a card with fewer
        // than two captions has nothing to compare.
        std::sort (captions.begin(), captions.end(), [] (auto a, auto b) { return a.getX() < b.getX(); });
        for (size_t k = 1; k < captions.size(); ++k)
            EXPECT_GE (captions[k].getX() - captions[k - 1].getRight(), 5.0f) << card.getInfo().title << " caption " << k;
    }
    EXPECT_EQ (heights.size(), 1u);

    // The main page's captions above their knobs share one size too.
    std::set<float> mainHeights;
    for (auto* child : panel.getChildren())
        if (auto* knob = dynamic_cast<TarnKnob*> (child); knob != nullptr && knob->getStyle().layout == 0)
            mainHeights.insert (knob->getCaptionFontHeight());
    EXPECT_EQ (mainHeights.size(), 1u);
}

TEST_F (Editing, RunsOfNotchesAndKeyPressesAreOneStepAndPresetStepsNameThePreset)
{
    // Replaces the fixture's clock with one that stands still until the test moves it, since
    // merging depends on the time between edits. The lambda refers to this local variable, so the
    // clock must not be read after the test body ends.
    double t = 0.0;
    history.clock = [&t] { return t; };
    history.clear();
    auto& drive = *panel.findKnob ("drive");
    automate (processor, "drive", 40.0f);

    // Three wheel notches 200 ms apart, then a key press in the same run.
    auto& slider = drive.getSlider();
    const juce::MouseWheelDetails notch { 0.0f, 0.5f, false, false, false };
    for (int i = 0; i < 3; ++i)
    {
        // The events need different times, because JUCE's Slider ignores a wheel event that
        // carries the same time as the previous one. They advance by 200 ms, in step with t.
        const auto when = juce::Time (1000000 + i * 200);
        slider.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                 &slider, &slider, when, {}, when, 1, false),
                               notch);
        t += 200.0;
    }
    // Happens at t = 600, 200 ms after the last notch, so it still joins the run. The description
    // must therefore reach from the 40 set at the start to the value after this key.
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    const auto afterRun = plain (processor, "drive");
    EXPECT_GT (afterRun, 40.0f);
    EXPECT_TRUE (history.getUndoDescription().startsWith ("DRIVE 40.0 %")) << history.getUndoDescription();
    EXPECT_TRUE (history.getUndoDescription().endsWith (drive.getValueText())) << history.getUndoDescription();

    // A pause ends the run; another control starts its own step.
    t += 800.0;
    // At t = 1400 the last edit is 800 ms old, so this press begins a new step. The tone edit
    // follows just 100 ms later but is on another control, so it becomes a step of its own.
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    t += 100.0;
    panel.findKnob ("tone")->stepBy (0.01);
    // Three undos empty the history: the first takes back the tone, the second the late key press,
    // and the third the whole run of three notches and a key, back to 40.
    panel.undo();
    panel.undo();
    EXPECT_FLOAT_EQ (plain (processor, "drive"), afterRun);
    panel.undo();
    EXPECT_FLOAT_EQ (plain (processor, "drive"), 40.0f);
    EXPECT_FALSE (history.canUndo());

    // Stepping through presets names the preset reached.
    processor.getPresetManager().loadPreset ("Brackwell");
    // Presses the button through its callback. The preset that follows Brackwell is not named
    // here, so the expected text is built from whatever name is current after the step.
    dynamic_cast<juce::Button*> (panel.findChildWithID ("nextPreset"))->onClick();
    EXPECT_EQ (history.getUndoDescription(), "preset " + processor.getPresetManager().getCurrentPresetName());
    EXPECT_NE (processor.getPresetManager().getCurrentPresetName(), "Brackwell");
    panel.loadPresetAsStep ("Radio Ready");
    EXPECT_EQ (history.getUndoDescription(), "preset Radio Ready");
}

TEST_F (Editing, EveryButtonHasATooltip)
{
    panel.getAdvancedToggle().triggerClick();
    // Goes into the children of every component, including those of buttons and combo boxes, so a
    // button nested inside another control is checked as well. The message prints text and ID
    // because an icon button may have no text to identify it by.
    const std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child))
            {
                EXPECT_TRUE (button->getTooltip().isNotEmpty()) << button->getButtonText() << " " << button->getComponentID();
            }
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            {
                EXPECT_TRUE (box->getTooltip().isNotEmpty()) << box->getComponentID();
            }
            walk (*child);
        }
    };
    walk (panel);
}
