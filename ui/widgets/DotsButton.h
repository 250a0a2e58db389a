#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// Round button with three dots that opens the options menu.
class DotsButton : public juce::Button
{
public:
    explicit DotsButton (const juce::String& name);
    ~DotsButton() override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DotsButton)
};
} // namespace corvane
