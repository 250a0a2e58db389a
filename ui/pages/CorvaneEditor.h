#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/pages/MainPanel.h"
#include "ui/widgets/TarnLookAndFeel.h"

namespace corvane
{
class CorvaneProcessor;

// The plug-in window: the main panel laid out once on the 1200 x 640 canvas and scaled
// uniformly to the window, the interface's clock and its tooltips. While it is open the edits
// made in it are recorded for undo.
//
// The clock ticks the panel every timerPeriodMs. In a window it rides on the display refresh
// callbacks the framework runs anyway, so an idle editor wakes the process no more often than
// the bare window does; without them (no window, or a host whose window sends none) a timer
// of its own ticks instead.
class CorvaneEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int minimumWidth = 720, minimumHeight = 384;
    static constexpr int maximumWidth = 1800, maximumHeight = 960;
    static constexpr double aspectRatio = 1200.0 / 640.0;
    static constexpr int timerPeriodMs = 33;
    static constexpr int tooltipDelayMs = 700;
    // How often the timer looks whether refresh callbacks still arrive while they do.
    static constexpr int watchdogPeriodMs = 500;

    explicit CorvaneEditor (CorvaneProcessor&);
    ~CorvaneEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    MainPanel& getMainPanel() noexcept { return mainPanel; }
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }
    float getScale() const noexcept { return (float) getWidth() / (float) MainPanel::canvasWidth; }

private:
    void timerCallback() override;
    void onVBlank();
    void tickAt (double nowMs);

    CorvaneProcessor& corvaneProcessor; // the base class keeps it as an AudioProcessor&
    TarnLookAndFeel lookAndFeel;
    MainPanel mainPanel;
    juce::TooltipWindow tooltipWindow { this, tooltipDelayMs };
    double lastTickMs = 0.0, lastVBlankMs = -1.0e9;
    juce::VBlankAttachment vBlank { this, [this] { onVBlank(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneEditor)
};
} // namespace corvane
