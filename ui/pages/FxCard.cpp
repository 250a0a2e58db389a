/*
 * Builds an effect card from its CardInfo description and keeps it in step with the parameters.
 * Attachments link the switch parameters to the toggles, and a toggle's state change runs
 * refreshState, which settles visibility, dimming, layout and repaint together. Quick presets go
 * the other way: the menu's callback reaches applyQuickPreset, which writes parameters as host
 * gestures, and the attachments bring the toggles along. Painting reads values straight from the
 * parameter state, while pictureNeedsRepaint keeps a snapshot to tell whether a still picture is
 * out of date.
 */
#include "ui/pages/FxCard.h"

#include "plugin/EditHistory.h"
#include "ui/pages/CardPictures.h"
#include "ui/widgets/TarnLookAndFeel.h"

#include <cmath>

namespace corvane
{
namespace
{
constexpr float dimmedKnobAlpha = 0.45f;
constexpr float dimmedPictureAlpha = 0.35f;

void styleToggle (juce::TextButton& button, const juce::String& text, juce::Colour accent, double fontSize)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonOnColourId, accent);
    button.getProperties().set ("fontSize", fontSize);
}
} // namespace

FxCard::FxCard (juce::AudioProcessorValueTreeState& parameterState, CardInfo description, EditHistory* editHistory)
    : state (parameterState), info (std::move (description)), history (editHistory)
{
    KnobStyle style;
    style.accent = info.accent;
    style.bipolar = false;
    style.compact = false;
    style.layout = 0;
    style.valueFontSize = 12.0f;

    // Order matters: knobs[i] must stay the widget of info.knobs[i], because findKnob matches an
    // ID in the description and returns the widget at the same index.
    for (const auto& entry : info.knobs)
    {
        auto knob = std::make_unique<TarnKnob> (state, entry.parameterId, entry.label, entry.formatter, style);
        addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
    }

    if (info.onParameter.isNotEmpty())
    {
        titleToggle = std::make_unique<juce::TextButton>();
        styleToggle (*titleToggle, info.title, info.accent, 10.5);
        // Set before the attachment is made, whose constructor pushes the parameter's value into
        // the toggle. That can run refreshState before the sync toggle exists, so isSyncOn and
        // resized test their pointers.
        titleToggle->onStateChange = [this] { refreshState(); };
        addAndMakeVisible (*titleToggle);
        if (auto* parameter = state.getParameter (info.onParameter))
            onAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, *titleToggle, nullptr);
    }

    if (info.syncParameter.isNotEmpty())
    {
        syncToggle = std::make_unique<juce::TextButton>();
        styleToggle (*syncToggle, "SYNC", info.accent, 9.5);
        syncToggle->setTooltip ("Sync the rate to the DAW tempo");
        syncToggle->onStateChange = [this] { refreshState(); };
        addAndMakeVisible (*syncToggle);
        if (auto* parameter = state.getParameter (info.syncParameter))
            syncAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, *syncToggle, nullptr);
    }

    if (! info.quickPresets.empty())
    {
        presetsButton = std::make_unique<juce::TextButton> ("PRESETS");
        presetsButton->setButtonText ("PRESETS");
        presetsButton->getProperties().set ("fontSize", 9.5);
        presetsButton->onClick = [this] { showQuickPresetMenu(); };
        addAndMakeVisible (*presetsButton);
    }

    // Still needed after the attachments: a toggle already at its parameter's value sends no
    // change, and some cards have no toggle at all.
    refreshState();
}

FxCard::~FxCard()
{
    syncAttachment.reset();
    onAttachment.reset();
}

bool FxCard::isSyncOn() const noexcept
{
    return syncToggle != nullptr && syncToggle->getToggleState();
}

bool FxCard::isLit() const noexcept
{
    return ! isUnavailable() && (titleToggle == nullptr || titleToggle->getToggleState());
}

void FxCard::setMono (bool isMono)
{
    // Repeated calls with the same value end here, before the layout and repaint below.
    if (mono == isMono)
        return;
    mono = isMono;
    const auto unavailable = isUnavailable();
    if (titleToggle != nullptr)
        titleToggle->setTooltip (unavailable ? "This effect needs two channels; this track has one" : "");
    refreshState();
}

TarnKnob* FxCard::findKnob (const juce::String& parameterId) const noexcept
{
    for (size_t i = 0; i < knobs.size(); ++i)
        if (info.knobs[i].parameterId == parameterId)
            return knobs[i].get();
    return nullptr;
}

void FxCard::refreshState()
{
    const auto synced = isSyncOn();

    if (info.rateParameter.isNotEmpty())
        if (auto* rate = findKnob (info.rateParameter))
            rate->setVisible (! synced);

    if (info.divisionParameter.isNotEmpty())
        if (auto* division = findKnob (info.divisionParameter))
            division->setVisible (synced);

    const auto alpha = isLit() ? 1.0f : dimmedKnobAlpha;
    for (auto& knob : knobs)
        knob->setAlpha (alpha);
    // A switch that cannot act shows off, keeping what it holds for a stereo track.
    if (titleToggle != nullptr)
        titleToggle->setColour (juce::TextButton::buttonOnColourId,
                                isUnavailable() ? juce::Colour (palette::cardBorder) : info.accent);

    // Called directly because the card's bounds have not changed, and after the visibility changes
    // because the row is shared out among the visible knobs.
    resized();
    repaint();
}

// Works down from an 8-pixel margin: title row, picture, knob row, each clamped to what is left so
// a small card gives zero sizes, not negative ones. At 300 x 140 the inside is 284 x 124, the
// title row takes 24, the picture lies at y 40 with height 46, and the knobs run from y 92 to 132.
void FxCard::resized()
{
    const auto iw = juce::jmax (getWidth() - 16, 0);
    const auto ih = juce::jmax (getHeight() - 16, 0);
    const auto hh = juce::jmin (ih, 24);
    constexpr int left = 8;
    constexpr int top = 8;

    // x0 and rw follow the free stretch of the title row. PRESETS takes the right end before SYNC
    // is placed, so SYNC is squeezed first: of 284, the title's 100 and PRESETS' 72 leave 112, and
    // SYNC gets 50 after a gap of 6.
    auto x0 = left;
    auto rw = iw;
    if (titleToggle != nullptr)
    {
        const auto tw = juce::jmin (iw, 100);
        titleToggle->setBounds (left, top, tw, hh);
        rw -= tw;
        x0 += tw;
    }

    if (presetsButton != nullptr)
    {
        const auto pw = juce::jmin (rw, 72);
        presetsButton->setBounds (x0 + rw - pw, top, pw, hh);
        rw -= pw;
    }

    if (syncToggle != nullptr)
    {
        const auto gap = juce::jmin (rw, 6);
        syncToggle->setBounds (x0 + gap, top, juce::jmin (rw - gap, 50), hh);
    }

    const auto rest = ih - hh;
    const auto areaGap = juce::jmin (rest, 8);
    const auto areaHeight = juce::jmin (rest - areaGap, 46);
    animatedArea = { left, top + hh + areaGap, iw, areaHeight };

    const auto below = rest - areaGap - areaHeight;
    const auto rowGap = juce::jmin (below, 6);
    const auto rowY = animatedArea.getBottom() + rowGap;
    const auto rowHeight = top + ih - rowY;

    int visibleCount = 0;
    for (auto& knob : knobs)
        if (knob->isVisible())
            ++visibleCount;

    if (visibleCount == 0)
        return;

    // Whole-pixel shares: three knobs across 284 get 94 each and the last 2 pixels stay empty.
    // Hidden knobs keep their old bounds until refreshState shows them and lays out again.
    const auto share = iw / visibleCount;
    auto x = left;
    auto remaining = iw;
    for (auto& knob : knobs)
    {
        if (! knob->isVisible())
            continue;
        const auto kw = juce::jmin (remaining, share);
        knob->setBounds (x, rowY, kw, rowHeight);
        x += kw;
        remaining -= kw;
    }
}

// Converts the parameter's normalised 0 to 1 value to its own units; an unknown ID gives the
// fallback.
float FxCard::plainValue (const juce::String& parameterId, float fallback) const
{
    if (auto* parameter = state.getParameter (parameterId))
        return parameter->convertFrom0to1 (parameter->getValue());
    return fallback;
}

float FxCard::knobValue (size_t knobIndex, float fallback) const
{
    if (knobIndex >= info.knobs.size())
        return fallback;
    return plainValue (info.knobs[knobIndex].parameterId, fallback);
}

// Snapping brings the value into the parameter's range and onto its steps; the host call then
// takes it normalised. Begin and end bracket the change so a host recording automation sees one
// complete edit.
void FxCard::setPlainValueAsGesture (const juce::String& parameterId, float value)
{
    auto* parameter = state.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    const auto snapped = parameter->getNormalisableRange().snapToLegalValue (value);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (snapped));
    parameter->endChangeGesture();
}

// Asking has a side effect: the new inputs are stored as seen, so a true answer has to be followed
// by a repaint. The phases are left out of the snapshot, since the clock does not move a still
// picture.
bool FxCard::pictureNeedsRepaint()
{
    if (isLit() && cardPictureMoves (info.art))
    {
        pictureInputs.clear(); // drawn lit: the next still picture differs
        return true;
    }

    // Four entries come before the knob values, so a snapshot cleared above always differs from
    // this one.
    std::vector<float> inputs { isLit() ? 1.0f : 0.0f, isUnavailable() ? 1.0f : 0.0f, (float) animatedArea.getWidth(), (float) animatedArea.getHeight() };
    for (size_t i = 0; i < info.knobs.size(); ++i)
        inputs.push_back (knobValue (i, 0.0f));

    if (inputs == pictureInputs)
        return false;

    pictureInputs = std::move (inputs);
    return true;
}

void FxCard::applyQuickPreset (const CardInfo::QuickPreset& preset)
{
    // With a history, the function calls itself once through perform with the pointer set to null,
    // so the inner call takes the direct path below. Restoring the pointer afterwards and
    // capturing the preset by reference both require perform to run the function before it
    // returns.
    if (history != nullptr)
    {
        auto* recording = history;
        history = nullptr; // applied once, inside the step
        recording->perform (info.title + " " + preset.name, [this, &preset] { applyQuickPreset (preset); });
        history = recording;
        return;
    }

    if (info.onParameter.isNotEmpty())
        setPlainValueAsGesture (info.onParameter, 1.0f);
    // Presets that want sync list the sync parameter themselves, after this.
    if (info.syncParameter.isNotEmpty())
        setPlainValueAsGesture (info.syncParameter, 0.0f);

    // List order counts: a later write to the same parameter wins, which is how a listed sync
    // value overrides the reset above.
    for (const auto& [parameterId, value] : preset.values)
        setPlainValueAsGesture (parameterId, value);
}

std::function<void (int)> FxCard::makeQuickPresetMenuCallback()
{
    return [card = juce::Component::SafePointer<FxCard> (this)] (int result) {
        if (card == nullptr || result < 1)
            return;
        // Undoes the offset showQuickPresetMenu adds, as 0 stands for a dismissed menu: item 3 is
        // index 2.
        const auto index = (size_t) (result - 1);
        if (index < card->info.quickPresets.size())
            card->applyQuickPreset (card->info.quickPresets[index]);
    };
}

void FxCard::showQuickPresetMenu()
{
    if (presetsButton == nullptr)
        return;

    juce::PopupMenu menu;
    // The menu opens in a window of its own, outside this component tree, so it has to be handed
    // the card's look.
    menu.setLookAndFeel (&getLookAndFeel());
    for (size_t i = 0; i < info.quickPresets.size(); ++i)
        menu.addItem ((int) i + 1, info.quickPresets[i].name, true, false);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (presetsButton.get()),
                        makeQuickPresetMenuCallback());
}

void FxCard::paint (juce::Graphics& g)
{
    const auto body = juce::Rectangle<float> (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f);

    g.setColour (juce::Colour (palette::darkest).withAlpha ((juce::uint8) 191));
    g.fillRoundedRectangle (body, 12.0f);

    g.setColour (isLit() ? info.accent.withAlpha ((juce::uint8) 140) : juce::Colour (palette::cardBorder));
    g.drawRoundedRectangle (body, 12.0f, 1.0f);

    if (titleToggle == nullptr)
    {
        g.setColour (juce::Colour (palette::secondaryText));
        g.setFont (makeFont (10.5f, true, 0.06f));
        g.drawText (info.title, juce::Rectangle<int> (10, 8, 120, 24), juce::Justification::centredLeft, true);
    }

    paintPicture (g);
}

void FxCard::paintPicture (juce::Graphics& g) const
{
    const auto area = animatedArea;
    g.setColour (juce::Colour (palette::darkest));
    g.fillRoundedRectangle (area.toFloat(), 8.0f);
    g.setColour (juce::Colour (palette::cardBorder));
    g.drawRoundedRectangle (area.toFloat().reduced (0.5f), 8.0f, 1.0f);

    if (isUnavailable())
    {
        g.setColour (juce::Colour (palette::dimText));
        g.setFont (makeFont (10.5f, true, 0.06f));
        g.drawText (monoNote, area, juce::Justification::centred, true);
        return;
    }

    const auto picture = cardPicture (info.art);
    if (picture == nullptr)
        return;

    // Clips to one pixel inside the box so the picture cannot paint over the border; the saved
    // state lifts the clip on return.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area.getX() + 1, area.getY() + 1, juce::jmax (area.getWidth() - 2, 0),
                        juce::jmax (area.getHeight() - 2, 0));

    // Insets of 6 at the sides and 5 above and below: an area of 284 x 46 at y 40 becomes 272 x 36
    // from y 45, with cy at 63.
    PictureFrame frame;
    frame.dim = isLit() ? 1.0f : dimmedPictureAlpha;
    frame.colour = info.accent.withMultipliedAlpha (frame.dim);
    frame.L = (float) area.getX() + 6.0f;
    frame.iw = juce::jmax (area.getWidth() - 12, 0);
    frame.IW = (float) frame.iw;
    frame.T = (float) area.getY() + 5.0f;
    frame.IH = (float) juce::jmax (area.getHeight() - 10, 0);
    frame.cy = frame.T + frame.IH / 2.0f;
    frame.ratePhase = (float) ratePhase;
    frame.slowPhase = (float) slowPhase;
    frame.numKnobs = info.knobs.size();
    // Both functions capture this card, so they are meant for the drawing call below and must not
    // be kept beyond it.
    frame.value = [this] (const char* id, float fallback) { return plainValue (id, fallback); };
    frame.knobValue = [this] (size_t index, float fallback) { return knobValue (index, fallback); };

    if (frame.iw > 0)
    {
        g.setColour (juce::Colour (palette::white).withAlpha ((juce::uint8) 15));
        g.fillRect (frame.L, (float) juce::roundToInt (frame.cy), frame.IW, 1.0f);
    }

    picture (g, frame);
}
} // namespace corvane
