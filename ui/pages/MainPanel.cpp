/*
 * Builds the main page from constant tables of knobs and switches, binds the widgets to parameters
 * and keeps the display current. The constructor creates widgets from the tables and resized
 * places them by the same index, so row order is part of the contract. Switches feed
 * refreshEnabledStates, which turns them into flags and opacities; paint then compares the flags
 * to decide whether the cached background must be drawn again. Meters, preset name, compare slot
 * and channel count are polled by tick, which the editor's clock drives and the constructor runs
 * once itself.
 */
#include "ui/pages/MainPanel.h"

#include "plugin/EditHistory.h"
#include "plugin/EditorConnection.h"
#include "engine/Parameters.h"
#include "plugin/StartupHooks.h"
#include "presets/CompareSlots.h"
#include "presets/PresetManager.h"
#include "ui/widgets/DisplayText.h"
#include "ui/widgets/Palette.h"

#include <cmath>
#include <cstdlib>

namespace corvane
{
namespace
{
constexpr juce::uint32 cyan = palette::accent;
constexpr juce::uint32 pink = palette::accentPink;
constexpr int divisionFormat = -1;

// The id names both the parameter and the component, and findKnob searches by it. Positions and
// sizes are in canvas units; the editor scales the panel as a whole.
struct KnobRow
{
    const char* id;
    const char* label;
    juce::uint32 accent;
    bool bipolar, compact;
    int layout;
    float valueFontSize;
    int decimals; // divisionFormat for the delay division name
    int x, y, w, h;
};

// In child order.
constexpr KnobRow knobRows[] = {
    { "comp", "COMP", cyan, false, false, 1, 16.0f, 0, 46, 117, 150, 128 },
    { "body", "LOW", cyan, true, false, 0, 13.0f, 1, 46, 420, 107, 98 },
    { "mud", "LOW MID", cyan, true, false, 0, 13.0f, 1, 153, 420, 107, 98 },
    { "presence", "HIGH MID", cyan, true, false, 0, 13.0f, 1, 260, 420, 107, 98 },
    { "air", "HIGH", cyan, true, false, 0, 13.0f, 1, 367, 420, 107, 98 },
    { "deess", "DE-ESS", cyan, false, false, 0, 13.0f, 1, 520, 146, 112, 102 },
    { "chorus", "CHORUS", cyan, false, false, 0, 13.0f, 1, 652, 146, 112, 102 },
    { "drive", "DRIVE", cyan, false, false, 0, 13.0f, 1, 790, 146, 96, 102 },
    { "tone", "TONE", cyan, false, false, 0, 13.0f, 1, 900, 146, 96, 102 },
    { "shortVerb", "SHORT VERB", cyan, false, false, 0, 13.0f, 1, 1022, 146, 112, 102 },
    { "revReturn", "RETURN", cyan, false, false, 0, 13.0f, 1, 530, 380, 80, 100 },
    { "revPreDelay", "PRE-DELAY", cyan, false, false, 0, 13.0f, 1, 612, 380, 80, 100 },
    { "revDecay", "DECAY", cyan, false, false, 0, 13.0f, 2, 694, 380, 80, 100 },
    { "revWidth", "WIDTH", cyan, false, true, 2, 12.0f, 1, 768, 412, 92, 32 },
    { "dlyReturn", "RETURN", pink, false, false, 0, 13.0f, 1, 881, 380, 64, 100 },
    { "dlyTime", "TIME", pink, false, false, 0, 13.0f, divisionFormat, 945, 380, 64, 100 },
    { "dlyFeedback", "FB", pink, false, false, 0, 13.0f, 1, 1009, 380, 64, 100 },
    { "input", "INPUT", cyan, true, true, 2, 14.0f, 1, 46, 559, 140, 44 },
    { "output", "OUTPUT", cyan, true, true, 3, 14.0f, 1, 1014, 559, 140, 44 },
};

struct SwitchRow
{
    const char* name;
    const char* id;
    juce::uint32 accent;
    int x, y, size;
};

// Row order has to match the module numbers: refreshEnabledStates uses one index for the switch,
// its dimming group and its flag. With two rows swapped, a switch would dim another module's
// controls.
constexpr SwitchRow moduleRows[] = {
    { "COMP", "compOn", cyan, 454, 92, 24 },
    { "EQ", "eqOn", cyan, 454, 280, 24 },
    { "COLOR", "colorOn", cyan, 1134, 92, 24 },
    { "REVERB", "revOn", cyan, 608, 321, 24 },
    { "DELAY", "dlyOn", pink, 953, 321, 24 },
};

constexpr SwitchRow bandRows[] = {
    { "EQ LOW", "bodyOn", cyan, 133, 419, 19 },
    { "EQ LOW MID", "mudOn", cyan, 240, 419, 19 },
    { "EQ HIGH MID", "presenceOn", cyan, 347, 419, 19 },
    { "EQ HIGH", "airOn", cyan, 454, 419, 19 },
};
// Parallel to bandRows: the switch at index 1, mudOn, dims the knob at index 1, mud.
constexpr const char* bandKnobs[] = { "body", "mud", "presence", "air" };

// The same order is written out again in colourFlag and in the colourKnobs table of
// refreshEnabledStates; a change here needs both.
constexpr SwitchRow colourRows[] = {
    { "DE-ESS", "deessOn", cyan, 610, 146, 19 },
    { "CHORUS", "chorusOn", cyan, 745, 146, 19 },
    { "SATURATION", "satOn", cyan, 989, 122, 19 },
    { "SHORT VERB", "shortVerbOn", cyan, 1139, 146, 19 },
};

TarnKnob::Formatter makeFormatter (int decimals)
{
    if (decimals == divisionFormat)
        return [] (float x) { return MainPanel::formatDelayDivision (x); };

    return [decimals] (float x) { return MainPanel::formatDecimals (x, decimals); };
}

void setTextButtonProperties (juce::Button& button, bool flat, float fontSize)
{
    if (flat)
        button.getProperties().set ("flat", true);

    button.getProperties().set ("fontSize", fontSize);
}
} // namespace

// Widgets come first, then the dimming groups that point at them, then the switches, whose
// attachments can call refreshEnabledStates straight away. The later refresh settles what those
// early calls saw half built, and the closing tick fills in the polled values.
MainPanel::MainPanel (EditorConnection& connection)
    : dialogs (Dialogs::forComponent (this)), openFolder (&MainPanel::openFolderWithDesktop), engine (connection), state (connection.getValueTreeState()), eqDisplay (state), inputMeter (juce::Colour (cyan)), outputMeter (juce::Colour (pink)), advancedPanel (state, &connection.getEditHistory())
{
    for (const auto& row : knobRows)
    {
        KnobStyle style;
        style.accent = juce::Colour (row.accent);
        style.bipolar = row.bipolar;
        style.compact = row.compact;
        style.layout = row.layout;
        style.valueFontSize = row.valueFontSize;
        // These knobs have their switch in the caption's corner.
        for (const auto* id : { "body", "mud", "presence", "air", "deess", "chorus" })
            if (juce::String (row.id) == id)
                style.captionInset = 22;
        knobs.push_back (std::make_unique<TarnKnob> (state, row.id, row.label, makeFormatter (row.decimals), style));
        knobs.back()->setComponentID (row.id);
    }

    for (auto& knob : knobs)
        addAndMakeVisible (*knob);

    addTextToggle (consoleToggle, "eqConsole", cyan, 10.5f);
    addTextToggle (syncToggle, "revSync", cyan, 10.5f);
    addTextToggle (pingPongToggle, "dlyPingPong", pink, 10.5f);
    addTextToggle (lofiToggle, "dlyLofi", pink, 10.5f);

    // Item IDs start at 1 because a combo box keeps 0 for no selection. The list has to be filled
    // before the attachment is made, which selects an item for the parameter's current value.
    for (int i = 0; i < reverbTypes().size(); ++i)
        reverbTypeBox.addItem (reverbTypes()[i].toUpperCase(), i + 1);
    reverbTypeBox.setTooltip ("Reverb type");
    reverbTypeBox.setComponentID ("revType");
    addAndMakeVisible (reverbTypeBox);
    if (auto* parameter = state.getParameter ("revType"))
        reverbTypeAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, reverbTypeBox);

    grMeter.setComponentID ("grMeter");
    eqDisplay.setComponentID ("eqDisplay");
    inputMeter.setComponentID ("inputMeter");
    outputMeter.setComponentID ("outputMeter");
    previousButton.setComponentID ("previousPreset");
    nextButton.setComponentID ("nextPreset");
    previousButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    addAndMakeVisible (grMeter);
    addAndMakeVisible (eqDisplay);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);

    presetNameButton.setComponentID ("presetName");
    setTextButtonProperties (presetNameButton, true, 13.0f);
    presetNameButton.setTooltip ("Choose preset");
    addAndMakeVisible (presetNameButton);
    saveButton.setComponentID ("save");
    setTextButtonProperties (saveButton, true, 13.0f);
    saveButton.setTooltip ("Save preset");
    addAndMakeVisible (saveButton);

    for (int slot = 0; slot < 2; ++slot)
    {
        auto& button = getCompareButton (slot);
        button.setComponentID (slot == 0 ? "compareA" : "compareB");
        setTextButtonProperties (button, false, 11.5f);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (cyan));
        button.setTooltip ("Compare: settings " + CompareSlots::slotName (slot));
        // A click does not toggle these buttons by itself; refreshCompareButtons lights them from
        // the slot in use.
        button.onClick = [this, slot] { selectCompareSlot (slot); };
        addAndMakeVisible (button);
    }
    optionsButton.setComponentID ("options");
    optionsButton.setTooltip ("More options");
    addAndMakeVisible (optionsButton);

    // Wrapped in perform so the change of preset is entered in the undo history under this name.
    previousButton.onClick = [this] {
        engine.getEditHistory().perform ("Previous preset", [this] { engine.getPresetManager().previousPreset(); });
    };
    nextButton.onClick = [this] {
        engine.getEditHistory().perform ("Next preset", [this] { engine.getPresetManager().nextPreset(); });
    };
    presetNameButton.onClick = [this] { showPresetMenu(); };
    saveButton.onClick = [this] { showSaveDialog(); };
    optionsButton.onClick = [this] { showOptionsMenu(); };

    advancedToggle.setComponentID ("advancedToggle");
    advancedToggle.setClickingTogglesState (true);
    advancedToggle.setColour (juce::TextButton::buttonOnColourId, juce::Colour (cyan));
    setTextButtonProperties (advancedToggle, false, 11.5f);
    advancedToggle.onClick = [this] { setAdvancedPageVisible (advancedToggle.getToggleState()); };
    advancedToggle.setTooltip ("Show the extra effects and the utility filters");
    addAndMakeVisible (advancedToggle);
    advancedPanel.setNumChannels (connection.getNumChannels());
    advancedPanel.setComponentID ("advancedPanel");
    addChildComponent (advancedPanel);

    // Gives null for an ID without a knob, which refreshEnabledStates skips when it walks the
    // groups.
    const auto knob = [this] (const char* id) -> juce::Component* { return findKnob (id); };
    dimmingGroups[compModule] = { knob ("comp"), &grMeter };
    dimmingGroups[eqModule] = { &consoleToggle, &eqDisplay, knob ("body"), knob ("mud"), knob ("presence"), knob ("air") };
    dimmingGroups[colorModule] = { knob ("deess"), knob ("chorus"), knob ("drive"), knob ("tone"), knob ("shortVerb") };
    dimmingGroups[reverbModule] = { knob ("revReturn"), knob ("revPreDelay"), knob ("revDecay"), &reverbTypeBox, knob ("revWidth"), &syncToggle };
    dimmingGroups[delayModule] = { knob ("dlyReturn"), knob ("dlyTime"), knob ("dlyFeedback"), &pingPongToggle, &lofiToggle };

    // Generic because the switch arrays differ in length. The array's size sets the count, so its
    // table needs at least that many rows.
    const auto addSwitches = [this] (auto& switches, const auto& rows) {
        for (size_t i = 0; i < switches.size(); ++i)
        {
            switches[i] = std::make_unique<PowerButton> (rows[i].name, juce::Colour (rows[i].accent));
            auto& button = *switches[i];
            button.setComponentID (rows[i].id);
            // Set before attachButton, because the attachment pushes the parameter's value into
            // the button and can fire this at once.
            button.onStateChange = [this] { refreshEnabledStates(); };
            addAndMakeVisible (button);
            attachButton (button, rows[i].id);
        }
    };
    addSwitches (moduleSwitches, moduleRows);
    addSwitches (bandSwitches, bandRows);
    addSwitches (colourSwitches, colourRows);

    refreshEnabledStates();

    if (startupOpensFxPage())
    {
        // Set without notification, so onClick does not run and the page has to be opened
        // explicitly.
        advancedToggle.setToggleState (true, juce::dontSendNotification);
        setAdvancedPageVisible (true);
    }

    // Tab and Shift+Tab walk the knobs card by card, in the order of the table above.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    // A click on the page itself takes the keyboard, for the undo keys.
    setWantsKeyboardFocus (true);
    // Starts at 1 because a focus order of 0 means none was set.
    int order = 1;
    for (auto& each : knobs)
        each->setExplicitFocusOrder (order++);

    tick();
}

MainPanel::~MainPanel()
{
    // The chooser goes first, while everything its callback could touch still exists; its
    // destructor drops the callback without calling it.
    importChooser.reset();

    // A save dialog still open would outlive the panel it is centred on and the look and
    // feel it was given. Deleting it ends its modal state; its callback then finds us gone.
    delete saveDialog.getComponent();

    // Attachments refer to the widgets they link, so they go while the widgets still exist,
    // whatever the order of the members.
    buttonAttachments.clear();
    reverbTypeAttachment.reset();
}

void MainPanel::addTextToggle (juce::TextButton& button, const juce::String& parameterId, juce::uint32 accent, float fontSize)
{
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (accent));
    setTextButtonProperties (button, false, fontSize);
    button.setComponentID (parameterId);
    addAndMakeVisible (button);
    attachButton (button, parameterId);
}

// A button whose ID the state does not know stays unattached: it is shown but moves no parameter.
void MainPanel::attachButton (juce::Button& button, const juce::String& parameterId)
{
    if (auto* parameter = state.getParameter (parameterId))
        buttonAttachments.push_back (std::make_unique<juce::ButtonParameterAttachment> (*parameter, button));
}

// Takes Z, Shift+Z and Y with the command modifier, which is Cmd on macOS and Ctrl elsewhere.
// Other keys return false, so they travel on to the parents and can reach the key listener
// CorvaneEditor installs.
bool MainPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown())
        return false;

    const auto code = key.getKeyCode();
    // Key codes for letters can arrive in either case, so both are accepted.
    const auto isKey = [code] (char c) { return code == c || code == (int) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) c); };

    if (isKey ('Z') && ! mods.isShiftDown())
        undo();
    else if ((isKey ('Z') && mods.isShiftDown()) || isKey ('Y'))
        redo();
    else
        return false;

    return true;
}

void MainPanel::undo()
{
    engine.getEditHistory().undo();
    // Shows the result at once instead of at the next clock tick.
    tick();
}

void MainPanel::redo()
{
    engine.getEditHistory().redo();
    tick();
}

void MainPanel::selectCompareSlot (int slot)
{
    engine.getCompareSlots().select (slot);
    refreshCompareButtons();
}

// Does not touch advancedToggle, so callers keep the two in step. Passing false to toFront raises
// the page without taking the keyboard focus.
void MainPanel::setAdvancedPageVisible (bool shouldShow)
{
    advancedPanel.setVisible (shouldShow);
    advancedPanel.toFront (false);
}

TarnKnob* MainPanel::findKnob (const juce::String& parameterId) const noexcept
{
    for (auto& knob : knobs)
        if (knob->getComponentID() == parameterId)
            return knob.get();

    return nullptr;
}

bool* MainPanel::moduleFlag (int module) noexcept
{
    switch (module)
    {
        case compModule: return &flags.comp;
        case eqModule: return &flags.eq;
        case colorModule: return &flags.color;
        case reverbModule: return &flags.reverb;
        case delayModule: return &flags.delay;
        default: return nullptr;
    }
}

// The index follows colourRows, so 2 is the saturation switch.
bool* MainPanel::colourFlag (int index) noexcept
{
    switch (index)
    {
        case 0: return &flags.deess;
        case 1: return &flags.chorus;
        case 2: return &flags.saturation;
        case 3: return &flags.shortVerb;
        default: return nullptr;
    }
}

// Opacity is set in two passes, and their order matters. The module loop treats a whole card
// alike, then the band and colour loops set their knobs again from both switches. With EQ on and
// LOW off, body first goes to full opacity and then to dimmedAlpha; in the reverse order it would
// end up lit.
void MainPanel::refreshEnabledStates()
{
    const auto alpha = [] (bool on) { return on ? 1.0f : dimmedAlpha; };
    const auto switchAlpha = [] (bool on) { return on ? 1.0f : dimmedSwitchAlpha; };
    // A switch not created yet counts as on, since the constructor's attachments can call this
    // halfway through.
    const auto isOn = [] (const std::unique_ptr<PowerButton>& button) { return button == nullptr || button->getToggleState(); };
    const auto before = flags;

    for (int m = 0; m < numModules; ++m)
    {
        const bool on = isOn (moduleSwitches[(size_t) m]);
        *moduleFlag (m) = on;

        for (auto* control : dimmingGroups[(size_t) m])
            if (control != nullptr)
                control->setAlpha (alpha (on));
    }

    for (size_t b = 0; b < bandSwitches.size(); ++b)
    {
        if (auto* knob = findKnob (bandKnobs[b]))
            knob->setAlpha (alpha (flags.eq && isOn (bandSwitches[b])));

        // The small switch dims with its module and not with its own state, so an off band keeps a
        // fully visible switch while the EQ is on.
        if (bandSwitches[b] != nullptr)
            bandSwitches[b]->setAlpha (switchAlpha (flags.eq));
    }

    // Saturation is the one colour switch with two knobs; null pads the other rows.
    static constexpr const char* colourKnobs[4][2] = { { "deess", nullptr }, { "chorus", nullptr }, { "drive", "tone" }, { "shortVerb", nullptr } };

    for (size_t c = 0; c < colourSwitches.size(); ++c)
    {
        const bool on = isOn (colourSwitches[c]);
        *colourFlag ((int) c) = on;

        for (auto* id : colourKnobs[c])
            if (auto* knob = id != nullptr ? findKnob (id) : nullptr)
                knob->setAlpha (alpha (flags.color && on));

        if (colourSwitches[c] != nullptr)
            colourSwitches[c]->setAlpha (switchAlpha (flags.color));
    }

    // The switches call this on every hover and press too; the cards and captions depend on
    // the flags alone, and a control whose opacity moved repaints itself.
    const auto same = [] (const MainPanelFlags& a, const MainPanelFlags& b) {
        // Compares flag by flag, so a new flag has to be added here too, or its change brings no
        // repaint.
        return a.comp == b.comp && a.eq == b.eq && a.color == b.color && a.reverb == b.reverb && a.delay == b.delay
               && a.deess == b.deess && a.chorus == b.chorus && a.saturation == b.saturation && a.shortVerb == b.shortVerb;
    };

    if (! same (before, flags))
        repaint();
}

// One smoothing step, fast up and slow down: a rising reading covers 60% of the distance, a
// falling one 12%. With 2 shown, a reading of 6 gives 0.8 + 3.6 = 4.4; a reading of 0 after that
// gives 3.872.
float MainPanel::smoothGainReduction (float displayed, float reading) noexcept
{
    if (reading > displayed)
        return 0.4f * displayed + 0.6f * reading;

    return 0.12f * reading + 0.88f * displayed;
}

void MainPanel::refreshMeters()
{
    const auto reading = engine.takeMeterReading();

    // Repainted only when the picture moves: at rest the meters cost nothing.
    auto reduction = smoothGainReduction (grMeter.value, reading.gainReduction);
    // The decay multiplies by 0.88 a step and would trail on far below anything visible, so small
    // values snap to zero and the meter comes to rest. The negated test also catches NaN, which
    // would otherwise stay in the smoothing for good.
    if (! (reduction >= 0.005f))
        reduction = 0.0f;
    // The change of angle times the needle's length is how far the tip travels, so the threshold
    // is a distance on the canvas and not an amount of gain.
    const auto needleMoved = std::abs (GrMeter::needleAngle (reduction) - GrMeter::needleAngle (grMeter.value)) * GrMeter::needleLength > 0.2f;
    const auto textChanged = GrMeter::readoutText (reduction) != GrMeter::readoutText (grMeter.value);
    grMeter.value = reduction;
    if (needleMoved || textChanged)
        grMeter.repaint();

    inputMeter.setLevel (reading.inputPeak);
    outputMeter.setLevel (reading.outputPeak);
}

// Called by the editor's clock and directly after undo and redo; such an extra call also moves the
// meter smoothing on by one step.
void MainPanel::tick()
{
    refreshMeters();
    eqDisplay.update();
    refreshPresetName();
    refreshCompareButtons();

    advancedPanel.setNumChannels (engine.getNumChannels());
    if (advancedPanel.isVisible())
    {
        // A minimised window gets no animation. Without a peer, when the panel is in no window,
        // the animation still runs.
        const auto* peer = getPeer();
        if (peer == nullptr || ! peer->isMinimised())
            advancedPanel.animate (engine.getTempo());
    }
}

// Sets the lit state without notification, so following the slot cannot act like a click.
void MainPanel::refreshCompareButtons()
{
    const auto active = engine.getCompareSlots().getActiveSlot();
    for (int slot = 0; slot < 2; ++slot)
        if (getCompareButton (slot).getToggleState() != (slot == active))
            getCompareButton (slot).setToggleState (slot == active, juce::dontSendNotification);
}

void MainPanel::refreshPresetName()
{
    updatePresetReference();

    // A named preset without a stored reference counts as modified straight away, and the loop is
    // skipped because there is nothing to compare with.
    modified = ! referenceStored && engine.getPresetManager().getCurrentPresetName().isNotEmpty();
    for (int i = 0; ! modified && i < (int) referenceValues.size() && i < state.processor.getParameters().size(); ++i)
    {
        // Index i has to mean the same parameter in both lists. Values are normalised 0 to 1, so a
        // negative reference can mark a parameter left out of the comparison. The tolerance
        // absorbs rounding: 0.500005 still matches a stored 0.5, while 0.5001 does not.
        const auto stored = referenceValues[(size_t) i];
        if (stored >= 0.0f && std::abs (state.processor.getParameters()[i]->getValue() - stored) > 1.0e-5f)
        {
            modified = true;
            break;
        }
    }

    const auto name = toDisplayUpperCase (engine.getPresetManager().getCurrentPresetName()) + (modified ? "*" : "");
    if (name != presetNameButton.getButtonText())
        presetNameButton.setButtonText (name);
}

juce::String MainPanel::formatDecimals (float value, int decimals)
{
    // Half of the last shown digit, to keep a minus sign off zero: with one decimal the limit is
    // 0.05, so -0.04 reads 0.0 and not -0.0. NaN and infinity are shown as zero too.
    const auto zeroBelow = 0.5 * std::pow (10.0, -decimals);
    const auto zero = decimals > 0 ? juce::String (0.0, decimals) : juce::String ("0");

    if (! std::isfinite (value) || std::abs ((double) value) < zeroBelow)
        return zero;

    const auto text = decimals > 0 ? juce::String (value, decimals) : juce::String (juce::roundToInt (value));
    // Rounding can still land on zero (for example -0.05 at one decimal).
    return text.getDoubleValue() == 0.0 ? zero : text;
}

juce::String MainPanel::formatDelayDivision (float value)
{
    const auto& names = delayDivisions();
    // A value of 2.6 picks entry 3. Non-finite input becomes -1, which fails the range check and
    // gives an empty string, as does an index past the end.
    const auto index = std::isfinite (value) ? juce::roundToInt (value) : -1;
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
}

void MainPanel::paint (juce::Graphics& g)
{
    // Physical pixels per canvas unit, covering the editor's transform and the display's scale, so
    // the cached image matches the screen's resolution. The lower limit keeps the inverse scale at
    // the end finite.
    const float scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());

    // The panel's size is not tested: CorvaneEditor::resized gives it the canvas size each time
    // and puts the window size in the transform, so a resize shows up here as a new scale. A scale
    // of 1.5 makes an 1800 x 960 image for the 1200 x 640 canvas, drawn back at 1 / 1.5.
    if (backgroundCache.isNull() || backgroundFlags != flags || backgroundScale != scale)
    {
        backgroundCache = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) getWidth() * scale),
                                       juce::roundToInt ((float) getHeight() * scale), true);
        juce::Graphics cache (backgroundCache);
        cache.addTransform (juce::AffineTransform::scale (scale));
        paintMainPanelBackground (cache, flags);
        backgroundFlags = flags;
        backgroundScale = scale;
    }

    g.drawImageTransformed (backgroundCache, juce::AffineTransform::scale (1.0f / scale));
}

void MainPanel::resized()
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& row = knobRows[i];
        knobs[i]->setBounds (row.x, row.y, row.w, row.h);
    }

    previousButton.setBounds (434, 29, 44, 34);
    presetNameButton.setBounds (480, 29, 240, 34);
    nextButton.setBounds (722, 29, 44, 34);
    saveButton.setBounds (1052, 28, 70, 36);
    compareAButton.setBounds (974, 31, 32, 30);
    compareBButton.setBounds (1008, 31, 32, 30);
    optionsButton.setBounds (1132, 27, 38, 38);
    grMeter.setBounds (218, 137, 250, 112);
    consoleToggle.setBounds (96, 281, 80, 22);
    eqDisplay.setBounds (46, 312, 428, 100);
    reverbTypeBox.setBounds (777, 372, 80, 28);
    syncToggle.setBounds (781, 458, 72, 26);
    pingPongToggle.setBounds (1074, 400, 74, 26);
    lofiToggle.setBounds (1074, 436, 74, 26);
    // Ends short of the input meter's first segment.
    advancedToggle.setBounds (208, 563, 184, 36);
    inputMeter.setBounds (398, 575, 176, 12);
    outputMeter.setBounds (626, 575, 176, 12);

    // Takes the same index in array and table as addSwitches did in the constructor; a switch is
    // square, so one size serves both sides.
    const auto place = [] (auto& switches, const auto& rows) {
        for (size_t i = 0; i < switches.size(); ++i)
            switches[i]->setBounds (rows[i].x, rows[i].y, rows[i].size, rows[i].size);
    };
    place (moduleSwitches, moduleRows);
    place (bandSwitches, bandRows);
    place (colourSwitches, colourRows);

    // Spans y 74 to 540, which covers the cards but leaves the header buttons, ending at y 65, and
    // the bottom row from y 559 free. The toggle that closes the page therefore stays within
    // reach.
    advancedPanel.setBounds (30, 74, 1140, 466);
    advancedPanel.toFront (false);
}
} // namespace corvane
