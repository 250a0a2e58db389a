/*
 * A button whose one addition to its juce::Button base is a direction, set at construction, which
 * the painting reads and isPointingRight reports.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// Previous/next arrow of the preset bar.
class ChevronButton : public juce::Button
{
public:
    ChevronButton (const juce::String& name, bool pointsRight);
    ~ChevronButton() override;

    bool isPointingRight() const noexcept { return pointsRight; }

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool pointsRight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChevronButton)
};
} // namespace corvane
