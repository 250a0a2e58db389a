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
};

// A captioned rotary knob bound to one parameter. The slider does the mouse work; the knob
// draws caption and value text itself.
class TarnKnob : public juce::Component
{
public:
    using Formatter = std::function<juce::String (float)>;

    // An empty caption shows the parameter ID. An ID that names no parameter gives a knob
    // that turns but is bound to nothing.
    TarnKnob (juce::AudioProcessorValueTreeState& parameterState, const juce::String& parameterId,
        const juce::String& caption, Formatter formatter, KnobStyle style);
    ~TarnKnob() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider& getSlider() noexcept { return slider; }
    const juce::String& getCaption() const noexcept { return caption; }
    const KnobStyle& getStyle() const noexcept { return style; }
    bool isBound() const noexcept { return attachment != nullptr; }

    // Formatted value followed by the suffix.
    juce::String getValueText() const;
    // Where caption and value go for layouts 2 and 3 (empty for 0 and 1).
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }

private:
    juce::Slider slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    Formatter formatter;
    KnobStyle style;
    juce::String caption;
    juce::Rectangle<int> textArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnKnob)
};
} // namespace corvane
