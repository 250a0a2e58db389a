/*
 * Shows one plugin parameter as a rotary slider with a caption and value text, and lets it be
 * changed by drag, arrow keys, typed text or a context menu. The attachment keeps slider and
 * parameter in step during drags. Keys, typed values and resets go to the parameter instead,
 * through setNormalisedAsGesture(), and come back to the slider by way of the attachment. Value
 * text is always made from the slider's value. resized() places the slider and, for side layouts,
 * the text area; the caption and value areas, fonts and bounds are worked out afresh when asked
 * for. An unknown parameter id leaves `parameter` null, which the editing methods check for.
 */
#include "ui/widgets/TarnKnob.h"

#include "ui/widgets/Dialogs.h"
#include "ui/widgets/TarnLookAndFeel.h"

#include <cmath>

namespace corvane
{
// An empty caption falls back to the parameter id, so the knob still has a name to show.
TarnKnob::TarnKnob (juce::AudioProcessorValueTreeState& parameterState, const juce::String& parameterId,
                    const juce::String& captionText, Formatter valueFormatter, KnobStyle knobStyle)
    : formatter (std::move (valueFormatter)), style (std::move (knobStyle)), caption (captionText.isEmpty() ? parameterId : captionText)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The slider's own text box is off because paint() draws the value.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour (juce::Slider::rotarySliderFillColourId, style.accent);
    slider.getProperties().set ("bipolar", style.bipolar);
    slider.getProperties().set ("compact", style.compact);
    // A drag of 220 pixels covers the whole range, and with velocity mode off the speed of the
    // drag makes no difference.
    slider.setMouseDragSensitivity (220);
    slider.setVelocityBasedMode (false);
    // The value text belongs to the knob, so the whole knob follows the slider.
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);

    // Without focus the arrow keys would not reach KnobSlider::keyPressed().
    slider.setWantsKeyboardFocus (true);

    if ((parameter = parameterState.getParameter (parameterId)) != nullptr)
    {
        // The parameter's default is normalised while the slider works in plain values, hence the
        // conversion for the double-click value below.
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, nullptr);
        // Double-click, or a click with Alt held, goes back to the default.
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);
    }
}

TarnKnob::~TarnKnob() = default;

juce::String TarnKnob::getValueText() const
{
    const auto value = (float) slider.getValue();
    return (formatter ? formatter (value) : juce::String (value, 1)) + style.suffix;
}

// Layouts 2 and 3 put the slider at the left or right with the text beside it; the others centre a
// square slider between caption and value, and layout 1 has no caption. At 100 by 40, layout 2
// gives a 40 pixel slider and a 50 by 36 text area at (45, 2).
void TarnKnob::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Cleared first because only the side layouts fill it.
    textArea = {};

    switch (style.layout)
    {
        case 2:
        case 3:
        {
            const auto s = juce::jmin (w, h);
            const auto textW = juce::jmax (w - s - 10, 0);
            const auto textH = juce::jmax (h - 4, 0);
            if (style.layout == 2)
            {
                slider.setBounds (0, 0, s, h);
                textArea = { s + 5, 2, textW, textH };
            }
            else
            {
                slider.setBounds (w - s, 0, s, h);
                textArea = { 5, 2, textW, textH };
            }
            break;
        }
        default:
        {
            // When height is short the caption strip is served first, then the value strip, and
            // the slider gets the rest. A 60 by 90 knob leaves a band of 52, so the slider is 52
            // square at (4, 18); at a height of 30 the strips take 18 and 12 and the slider has no
            // size.
            const auto top = style.layout == 1 ? 0 : juce::jmin (h, 18);
            const auto bottom = juce::jmin (h - top, 20);
            const auto band = h - top - bottom;
            const auto s = juce::jmin (band, w);
            slider.setBounds ((w - s) / 2, top + (band - s) / 2, s, s);
            break;
        }
    }
}

// Called from the knob's own paint(), so the ring lies beneath the slider, which as a child
// component is drawn afterwards.
void TarnKnob::paintFocusRing (juce::Graphics& g) const
{
    if (! slider.hasKeyboardFocus (false))
        return;

    g.setColour (style.accent.withAlpha (0.8f));
    g.drawEllipse (slider.getBounds().toFloat().reduced (1.0f), 1.5f);
}

namespace
{
// The font at `height`, or smaller until `text` fits `width` (down to 7 pt).
juce::Font fittedFont (const juce::String& text, float height, bool bold, float kerning, int width)
{
    auto font = makeFont (height, bold, kerning);
    const auto room = (float) juce::jmax (width, 1);
    const auto textWidth = font.getStringWidthFloat (text);
    // Scales by the ratio of room to text width, less 0.1 so that rounding does not leave the text
    // a touch too wide. Height 10 with 80 pixels of text in 60 gives 7.4. At the 7 pt limit the
    // text may still not fit.
    if (textWidth > room)
        font = makeFont (juce::jmax (7.0f, height * room / textWidth - 0.1f), bold, kerning);
    return font;
}

// The box the text itself takes up inside `area`, capped at the area's size and placed by the same
// justification that paint() uses.
juce::Rectangle<float> textBounds (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                                   juce::Justification justification)
{
    const auto w = juce::jmin (font.getStringWidthFloat (text), (float) area.getWidth());
    const auto h = juce::jmin (font.getHeight(), (float) area.getHeight());
    return justification.appliedToRectangle (juce::Rectangle<float> (w, h), area.toFloat());
}

bool isSideLayout (int layout) noexcept
{
    return layout == 2 || layout == 3;
}
} // namespace

juce::Rectangle<int> TarnKnob::captionArea() const
{
    if (isSideLayout (style.layout))
        return textArea.withHeight (textArea.getHeight() / 2);

    if (style.layout == 1)
        return {};

    // At least a few pixels from either edge, so neighbouring captions never run together.
    const auto inset = juce::jmin (juce::jmax (style.captionInset, captionMargin), getWidth() / 3);
    // The inset is capped at a third of the width, so at least a third remains for the caption:
    // with a width of 60 and an inset of 30 asked for, 20 is taken on each side and 20 is left.
    return { inset, 0, juce::jmax (getWidth() - 2 * inset, 0), juce::jmin (getHeight(), 18) };
}

juce::Rectangle<int> TarnKnob::valueArea() const
{
    // Trims the same half that captionArea() takes, so the two never overlap. With an odd height
    // the spare pixel goes to the value: 35 splits into 17 and 18.
    if (isSideLayout (style.layout))
        return textArea.withTrimmedTop (textArea.getHeight() / 2);

    const auto valueH = juce::jmin (getHeight(), 20);
    return { 0, getHeight() - valueH, getWidth(), valueH };
}

// The kerning of 0.08 has to match the one in getFittingCaptionHeight(), or the height found there
// would not fit here.
juce::Font TarnKnob::captionFont() const
{
    return isSideLayout (style.layout) ? fittedFont (caption, juce::jmin (10.0f, style.captionHeight), true, 0.0f, captionArea().getWidth())
                                       : fittedFont (caption, style.captionHeight, true, 0.08f, captionArea().getWidth());
}

// A repaint is enough, as the strips in resized() do not depend on the caption's height.
void TarnKnob::setCaptionHeight (float height)
{
    if (style.captionHeight != height)
    {
        style.captionHeight = height;
        repaint();
    }
}

// The largest caption height up to `limit` that fits this knob, rounded down to quarter points and
// not below 7. With limit 12, room 50 and a text width of 64, 9.375 becomes 9.25. Layouts without
// a caption strip above the slider set no bound and return the limit.
float TarnKnob::getFittingCaptionHeight (float limit) const
{
    if (style.layout == 1 || isSideLayout (style.layout))
        return limit;
    const auto room = (float) juce::jmax (captionArea().getWidth(), 1);
    const auto width = makeFont (limit, true, 0.08f).getStringWidthFloat (caption);
    return width <= room ? limit : juce::jmax (7.0f, std::floor (limit * room / width * 4.0f) / 4.0f);
}

juce::Font TarnKnob::valueFont() const
{
    // Fitted to the current text, so a longer value can come out in a smaller font; the 2 pixels
    // keep it off the edges.
    return fittedFont (getValueText(), style.valueFontSize, true, 0.0f, valueArea().getWidth() - 2);
}

juce::Rectangle<float> TarnKnob::getCaptionBounds() const
{
    if (style.layout == 1)
        return {};
    // The choice of justification here, in getValueBounds() and in paint() must stay the same, or
    // the reported bounds no longer match what is drawn.
    const auto justification = style.layout == 2   ? juce::Justification::centredLeft
                               : style.layout == 3 ? juce::Justification::centredRight
                                                   : juce::Justification::centred;
    return textBounds (caption, captionFont(), captionArea(), justification);
}

juce::Rectangle<float> TarnKnob::getValueBounds() const
{
    const auto justification = style.layout == 2   ? juce::Justification::centredLeft
                               : style.layout == 3 ? juce::Justification::centredRight
                                                   : juce::Justification::centred;
    return textBounds (getValueText(), valueFont(), valueArea(), justification);
}

void TarnKnob::paint (juce::Graphics& g)
{
    const auto justification = style.layout == 2   ? juce::Justification::centredLeft
                               : style.layout == 3 ? juce::Justification::centredRight
                                                   : juce::Justification::centred;

    if (style.layout != 1)
    {
        g.setColour (juce::Colour (palette::secondaryText));
        g.setFont (captionFont());
        g.drawText (caption, captionArea(), justification, false);
    }

    g.setColour (juce::Colour (palette::mainText));
    g.setFont (valueFont());
    g.drawText (getValueText(), valueArea(), justification, false);

    paintFocusRing (g);
}

TarnKnob::KnobSlider::KnobSlider (TarnKnob& owner) : knob (owner) {}

bool TarnKnob::KnobSlider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Returning false passes the key on, so shortcuts with these modifiers still reach the parent
    // components.
    if (mods.isCommandDown() || mods.isAltDown() || mods.isCtrlDown())
        return false;

    // Both steps are fractions of the normalised range and not plain units; stepBy() turns them
    // into legal values.
    const auto step = mods.isShiftDown() ? fineKeyStep : keyStep;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        knob.stepBy (step);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        knob.stepBy (-step);
    else
        return false;

    return true;
}

void TarnKnob::KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // Remembered for the whole press. The slider never sees this mouseDown, so the drag and
    // release that follow must be kept from it too, or it would act on a drag it never began.
    menuClick = e.mods.isPopupMenu();
    if (menuClick)
    {
        knob.showContextMenu();
        return;
    }
    juce::Slider::mouseDown (e);
}

void TarnKnob::KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! menuClick)
        juce::Slider::mouseDrag (e);
}

void TarnKnob::KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    // Reads and clears the flag in one go, so the next press starts afresh.
    if (! std::exchange (menuClick, false))
        juce::Slider::mouseUp (e);
}

// The focus ring is painted by the knob, so repainting the slider alone is not the point here: the
// owner must redraw.
void TarnKnob::KnobSlider::focusGained (FocusChangeType)
{
    knob.repaint();
}

void TarnKnob::KnobSlider::focusLost (FocusChangeType)
{
    knob.repaint();
}

// The begin and end calls bracket the change, so the host sees one complete edit, for instance
// when it records automation. The value is normalised and clamped to 0..1.
void TarnKnob::setNormalisedAsGesture (float normalised)
{
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    parameter->endChangeGesture();
}

void TarnKnob::stepBy (double normalisedDelta)
{
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    const auto current = range.convertFrom0to1 (parameter->getValue());
    // The step is taken in normalised space, so on a skewed range its plain size varies with
    // position. On a range of 0 to 10 with interval 1, a step of 0.01 from 5 proposes 5.1, which
    // snaps back to 5; the fallback below then moves to 6.
    const auto proposed = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue() + (float) normalisedDelta));
    auto target = range.snapToLegalValue (proposed);

    // A step smaller than the interval would snap back to where it started.
    if (target == current && range.interval > 0.0f)
        target = range.snapToLegalValue (current + (normalisedDelta > 0.0 ? range.interval : -range.interval));

    setNormalisedAsGesture (range.convertTo0to1 (target));
}

void TarnKnob::resetToDefault()
{
    if (parameter != nullptr)
        setNormalisedAsGesture (parameter->getDefaultValue());
}

// Tries choice names, then "off", then a number. On success `shown` receives the value text as it
// now stands; on failure it receives the reason and the parameter is untouched.
bool TarnKnob::setValueFromText (const juce::String& text, juce::String& shown)
{
    if (parameter == nullptr)
    {
        shown = "This knob has no parameter.";
        return false;
    }

    const auto typed = text.trim();
    const auto& range = parameter->getNormalisableRange();

    const auto choices = parameter->getAllValueStrings();
    if (! choices.isEmpty())
    {
        const auto index = choices.indexOf (typed, true);
        if (index >= 0)
        {
            // The index serves as the plain value, which needs a range that starts at 0 and counts
            // in ones: index 2 of four choices is 2/3 normalised. Text that matches no name goes
            // on to be read as a number.
            setNormalisedAsGesture (range.convertTo0to1 ((float) index));
            shown = getValueText();
            return true;
        }
    }

    // Accepted just for knobs with a conversion for typed values, where it goes to the bottom of
    // the range.
    if (style.typedToPlain != nullptr && typed.equalsIgnoreCase ("off"))
    {
        setNormalisedAsGesture (0.0f);
        shown = getValueText();
        return true;
    }

    // A number, optionally followed by the unit or any other word ("4.5 dB", "-3", "120hz");
    // a decimal comma counts as the point ("-3,5").
    auto withPoint = typed;
    // Replaced only when it is the single comma and there is no point. "1,000.5" therefore stays
    // as it is, leaves ",000.5" after the number and is refused.
    if (withPoint.containsChar (',') && ! withPoint.containsChar ('.') && withPoint.indexOfChar (',') == withPoint.lastIndexOfChar (','))
        withPoint = withPoint.replaceCharacter (',', '.');
    auto number = withPoint.initialSectionContainingOnly ("+-0123456789.eE");
    const auto rest = withPoint.substring (number.length()).trim();
    const bool digits = number.containsAnyOf ("0123456789");
    // Any following word that begins with k multiplies by 1000, so "4.5 kHz" and "4.5k" both give
    // 4500.
    const bool thousands = rest.startsWithIgnoreCase ("k");
    const bool unitOnly = rest.isEmpty() || rest.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ% ");

    // The allowed characters include the exponent letter, so "1e3" is a number, but a text that
    // starts with it or has no digit is not. A remainder with other signs, as in "5/3", is refused
    // as well.
    if (! digits || ! unitOnly || number.indexOfAnyOf ("eE") == 0)
    {
        shown = "'" + typed + "' is not a value.";
        return false;
    }

    auto value = number.getDoubleValue() * (thousands ? 1000.0 : 1.0);
    // Checked before the clamp, which would otherwise turn an infinite value into the end of the
    // range.
    if (! std::isfinite (value))
    {
        shown = "'" + typed + "' is not a value.";
        return false;
    }

    // Converts what was typed to the parameter's plain unit; this must come before the clamp,
    // whose limits are in that unit.
    if (style.typedToPlain != nullptr)
        value = style.typedToPlain (value);
    // A number out of range is moved to the nearest end and accepted: 30 on a range of -18 to 18
    // sets 18.
    value = juce::jlimit ((double) range.start, (double) range.end, value);
    setNormalisedAsGesture (range.convertTo0to1 (range.snapToLegalValue ((float) value)));
    shown = getValueText();
    return true;
}

namespace
{
// These ids share one menu with the host's items and the callback goes by id alone, so they must
// not match an id the host uses.
enum KnobMenuItem
{
    enterValueItem = 0x7f000001,
    resetItem
};
} // namespace

// Starts from the host's menu for this parameter when the knob sits in an editor that offers one,
// and adds the knob's own items after it. Without a parameter those items still appear, but
// disabled.
juce::PopupMenu TarnKnob::createContextMenu()
{
    juce::PopupMenu menu;

    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        if (auto* context = editor->getHostContext())
            if (parameter != nullptr)
                if (auto hostMenu = context->getContextMenuForParameter (parameter))
                    menu = hostMenu->getEquivalentPopupMenu();

    if (menu.getNumItems() > 0)
        menu.addSeparator();

    // Set after the host's menu has been assigned, since that assignment replaces the whole menu
    // object.
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (enterValueItem, juce::String (juce::CharPointer_UTF8 ("Enter value\xe2\x80\xa6")), parameter != nullptr);
    menu.addItem (resetItem, "Reset to default", parameter != nullptr);
    return menu;
}

void TarnKnob::showContextMenu()
{
    // The host's own items carry their actions; the menu calls back only for ours.
    createContextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&slider),
                                       [safe = juce::Component::SafePointer<TarnKnob> (this)] (int result) {
                                           // The menu is asynchronous, so the knob may have been
                                           // deleted by the time an item is chosen.
                                           if (safe == nullptr)
                                               return;
                                           if (result == enterValueItem)
                                               safe->showValueEntry();
                                           else if (result == resetItem)
                                               safe->resetToDefault();
                                       });
}

// Choices are listed by name; other parameters show both ends of the range through the formatter,
// without the suffix that getValueText() adds.
juce::String TarnKnob::getValueLimitsText() const
{
    if (parameter == nullptr)
        return {};
    if (! parameter->getAllValueStrings().isEmpty())
        return parameter->getAllValueStrings().joinIntoString (", ");

    const auto& range = parameter->getNormalisableRange();
    const auto text = [this] (float v) { return formatter ? formatter (v) : juce::String (v, 1); };
    return text (range.start) + " to " + text (range.end);
}

void TarnKnob::showValueEntry()
{
    if (parameter == nullptr)
        return;

    // An entry that is no value keeps the dialog open, with the reason in it.
    showTextEntryDialog (getTopLevelComponent(), getFullName(), "Value (" + getValueLimitsText() + "):", getValueText(), "Set",
                         [safe = juce::Component::SafePointer<TarnKnob> (this)] (const juce::String& text) -> juce::String {
                             // With the knob gone there is nothing left to set, and the empty text
                             // lets the dialog close.
                             if (safe == nullptr)
                                 return {};
                             juce::String shown;
                             // On success the text in `shown` is dropped, because a non-empty
                             // return would count as an error.
                             return safe->setValueFromText (text, shown) ? juce::String() : shown;
                         });
}
} // namespace corvane
