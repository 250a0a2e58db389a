#include "ui/widgets/TarnKnob.h"

#include "ui/widgets/TarnLookAndFeel.h"

namespace corvane
{
TarnKnob::TarnKnob (juce::AudioProcessorValueTreeState& parameterState, const juce::String& parameterId,
    const juce::String& captionText, Formatter valueFormatter, KnobStyle knobStyle)
    : formatter (std::move (valueFormatter))
    , style (std::move (knobStyle))
    , caption (captionText.isEmpty() ? parameterId : captionText)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour (juce::Slider::rotarySliderFillColourId, style.accent);
    slider.getProperties().set ("bipolar", style.bipolar);
    slider.getProperties().set ("compact", style.compact);
    slider.setMouseDragSensitivity (220);
    slider.setVelocityBasedMode (false);
    // The value text belongs to the knob, so the whole knob follows the slider.
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);

    if (auto* parameter = parameterState.getParameter (parameterId))
    {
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

void TarnKnob::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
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
            const auto top = style.layout == 1 ? 0 : juce::jmin (h, 18);
            const auto bottom = juce::jmin (h - top, 20);
            const auto band = h - top - bottom;
            const auto s = juce::jmin (band, w);
            slider.setBounds ((w - s) / 2, top + (band - s) / 2, s, s);
            break;
        }
    }
}

void TarnKnob::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto valueText = getValueText();

    if (style.layout == 2 || style.layout == 3)
    {
        const auto justification = style.layout == 2 ? juce::Justification::centredLeft
                                                     : juce::Justification::centredRight;
        auto area = textArea;
        const auto captionArea = area.removeFromTop (area.getHeight() / 2);
        g.setColour (juce::Colour (palette::secondaryText));
        g.setFont (makeFont (10.0f, true, 0.0f));
        g.drawFittedText (caption, captionArea, justification, 1, 0.6f);
        g.setColour (juce::Colour (palette::mainText));
        g.setFont (makeFont (style.valueFontSize, true, 0.0f));
        g.drawFittedText (valueText, area, justification, 1, 0.6f);
        return;
    }

    if (style.layout != 1)
    {
        g.setColour (juce::Colour (palette::secondaryText));
        g.setFont (makeFont (11.0f, true, 0.08f));
        g.drawFittedText (caption, 0, 0, w, juce::jmin (h, 18), juce::Justification::centred, 1, 0.6f);
    }

    const auto valueH = juce::jmin (h, 20);
    g.setColour (juce::Colour (palette::mainText));
    g.setFont (makeFont (style.valueFontSize, true, 0.0f));
    g.drawFittedText (valueText, 0, h - valueH, w, valueH, juce::Justification::centred, 1, 0.6f);
}
} // namespace corvane
