#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "ui/widgets/Palette.h"

namespace corvane
{
// How a knob looks. Layouts: 0 caption above and value below, 1 value below only,
// 2 knob at the left with caption and value to its right, 3 knob at the right with the text to its left.
struct KnobStyle
{
    juce::Colour accent { palette::accent };
    bool bipolar = false;
    bool compact = false;
    int layout = 0;
    float valueFontSize = 12.0f;
    juce::String suffix;
    // Kept clear of the caption on both sides (layout 0), for a switch sitting in the corner.
    int captionInset = 0;
    // A typed number in the units the value text shows, to the parameter's plain value; none
    // when the two are the same units.
    std::function<double (double)> typedToPlain;
    // Caption height in points (layouts 0 and 2); the text is drawn smaller only where it
    // would not fit its room.
    float captionHeight = 11.0f;
};

// A captioned rotary knob bound to one parameter. The slider does the mouse work; the knob
// draws caption and value text itself, and a focus ring while the slider has the keyboard focus.
// Arrow keys step the focused knob by a hundredth of its travel (a thousandth with Shift);
// right-click opens the host's menu for the parameter (where the host offers one) with
// "Enter value..." and "Reset to default" added.
class TarnKnob : public juce::Component
{
public:
    using Formatter = std::function<juce::String (float)>;
    static constexpr double keyStep = 0.01, fineKeyStep = 0.001;

    // The slider inside, with the keyboard and context-menu handling.
    class KnobSlider : public juce::Slider
    {
    public:
        explicit KnobSlider (TarnKnob& owner);
        bool keyPressed (const juce::KeyPress&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;

    private:
        TarnKnob& knob;
        bool menuClick = false;
    };

    // An empty caption shows the parameter ID. An ID that names no parameter gives a knob
    // that turns but is bound to nothing.
    TarnKnob (juce::AudioProcessorValueTreeState& parameterState, const juce::String& parameterId,
              const juce::String& caption, Formatter formatter, KnobStyle style);
    ~TarnKnob() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider& getSlider() noexcept { return slider; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    const juce::String& getCaption() const noexcept { return caption; }
    // The name the value dialog and the undo list give this control: the caption unless set.
    const juce::String& getFullName() const noexcept { return fullName.isNotEmpty() ? fullName : caption; }
    void setFullName (const juce::String& name) { fullName = name; }
    const Formatter& getFormatter() const noexcept { return formatter; }
    void setCaptionHeight (float height);
    float getCaptionFontHeight() const { return captionFont().getHeight(); }
    // The largest caption height (up to `limit`) at which the caption fits its room unshrunk.
    float getFittingCaptionHeight (float limit) const;
    const KnobStyle& getStyle() const noexcept { return style; }
    bool isBound() const noexcept { return attachment != nullptr; }

    // Formatted value followed by the suffix.
    juce::String getValueText() const;
    // Where the caption's and the value's letters go, in the knob's coordinates: texts too
    // long for their room are drawn smaller (never squeezed), so these stay inside it.
    juce::Rectangle<float> getCaptionBounds() const;
    juce::Rectangle<float> getValueBounds() const;
    // Where caption and value go for layouts 2 and 3 (empty for 0 and 1).
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }

    // Moves the parameter by `normalisedDelta` of its travel as one gesture, at least one step
    // of its interval.
    void stepBy (double normalisedDelta);
    void resetToDefault();
    // A typed value in the parameter's own units (a trailing unit may be typed too; a choice
    // takes its name). Out-of-range numbers are clamped. False for text that is no value;
    // `shown` then says why, else it holds the value text the knob now shows.
    bool setValueFromText (const juce::String& text, juce::String& shown);
    // The right-click menu: the host's items for the parameter when the host gives any, then ours.
    juce::PopupMenu createContextMenu();
    void showContextMenu();
    void showValueEntry();
    // "-12.0 dB to 12.0 dB", or the choices: what the value dialog offers.
    juce::String getValueLimitsText() const;
    // Room kept free at either end of a caption strip.
    static constexpr int captionMargin = 3;

private:
    void paintFocusRing (juce::Graphics&) const;
    juce::Rectangle<int> captionArea() const;
    juce::Rectangle<int> valueArea() const;
    juce::Font captionFont() const;
    juce::Font valueFont() const;
    void setNormalisedAsGesture (float normalised);

    KnobSlider slider { *this };
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    Formatter formatter;
    KnobStyle style;
    juce::String caption, fullName;
    juce::Rectangle<int> textArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnKnob)
};
} // namespace corvane
