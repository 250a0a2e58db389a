#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/pages/MainPanel.h"
#include "ui/widgets/TarnLookAndFeel.h"

namespace corvane
{
class EditorConnection;

// The plug-in window: the main panel laid out once on the 1200 x 640 canvas and scaled
// uniformly to the window, the interface's clock and its tooltips. While it is open the edits
// made in it are recorded for undo.
//
// The clock ticks the panel every timerPeriodMs. In a window it rides on the display refresh
// callbacks the framework runs anyway, so an idle editor wakes the process no more often than
// the bare window does; without them (no window, or a host whose window sends none) a timer
// of its own ticks instead.
//
// The tooltip window exists only while the mouse moves over the editor, or while it shows a
// tip: it and the framework's global mouse watch poll the pointer several times a second, which
// would wake an editor nobody touches.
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

    // The processor it edits and what the editor reads of it (the processor itself is both).
    CorvaneEditor (juce::AudioProcessor&, EditorConnection&);
    template <typename Processor>
    explicit CorvaneEditor (Processor& p) : CorvaneEditor (p, p)
    {
    }
    ~CorvaneEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    MainPanel& getMainPanel() noexcept { return mainPanel; }
    float getScale() const noexcept { return (float) getWidth() / (float) MainPanel::canvasWidth; }
    // Created on first use.
    juce::TooltipWindow& getTooltipWindow();
    bool hasTooltipWindow() const noexcept { return tooltipWindow != nullptr; }

    void mouseEnter (const juce::MouseEvent&) override { noteMouseActivity(); }
    void mouseMove (const juce::MouseEvent&) override { noteMouseActivity(); }
    void mouseDown (const juce::MouseEvent&) override { noteMouseActivity(); }
    void mouseDrag (const juce::MouseEvent&) override { noteMouseActivity(); }

private:
    void timerCallback() override;
    void onVBlank();
    void tickAt (double nowMs);
    void noteMouseActivity();
    void dropIdleTooltipWindow (double nowMs);

    EditorConnection& engine;
    TarnLookAndFeel lookAndFeel;
    MainPanel mainPanel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    double lastTickMs = 0.0, lastVBlankMs = -1.0e9, lastMouseActivityMs = 0.0;
    juce::VBlankAttachment vBlank { this, [this] { onVBlank(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneEditor)
};
} // namespace corvane
