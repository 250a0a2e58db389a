#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// Circular on/off switch of a module; toggles itself when clicked.
class PowerButton : public juce::Button
{
public:
    PowerButton (const juce::String& name, juce::Colour accent);
    ~PowerButton() override;

    juce::Colour getAccent() const noexcept { return accent; }

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Colour accent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerButton)
};
} // namespace corvane
