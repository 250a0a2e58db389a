#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/widgets/Palette.h"

namespace corvane
{
// The one font routine of the interface: every text our own components draw goes through it,
// so all of it shares the same size factor.
juce::Font makeFont (float height, bool bold, float extraKerning = 0.0f);

// While an editor paints: the smallest font height makeFont gives, in the units being drawn in,
// so that no text is less than a legible number of pixels high at the editor's smallest sizes.
// A text that grows keeps its width (it is drawn narrower), so it stays inside its box.
// Zero, the default, leaves every height as asked for.
void setMinimumFontHeight (float height) noexcept;

// Dark blue style for the stock controls. Component properties it reads:
// "compact" and "bipolar" on rotary sliders, "flat" and "fontSize" on text buttons.
class TarnLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TarnLookAndFeel();
    ~TarnLookAndFeel() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getPopupMenuFont() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnLookAndFeel)
};
} // namespace corvane
