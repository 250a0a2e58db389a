#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/EditorSize.h"
#include "ui/pages/MainPanel.h"
#include "ui/widgets/TarnLookAndFeel.h"

namespace corvane
{
class EditorConnection;

// The plug-in window: the main panel laid out once on the 1200 x 640 canvas and scaled
// uniformly to the window, the interface's clock and its tooltips. While it is open the edits
// made in it are recorded for undo.
//
// The editor tells hosts its limits and aspect ratio through its constrainer, but a host may
// still give it any size: the canvas then fits inside the window, centred, and the backdrop
// fills the rest, so nothing is ever cut off. Every size it takes is kept in the processor,
// where the next editor opens at it.
//
// The clock ticks the panel every timerPeriodMs. In a window it rides on the display refresh
// callbacks the framework runs anyway, so an idle editor wakes the process no more often than
// the bare window does; without them (no window, or a host whose window sends none) a timer
// of its own ticks instead.
//
// The tooltip window exists only while the mouse moves over the editor, or while it shows a
// tip: it and the framework's global mouse watch poll the pointer several times a second, which
// would wake an editor nobody touches.
//
// In a VST3 host's window on Linux the keys go to the editor's own window, never to the host:
// keys no control used (space for the transport) are sent on to the host's window.
class CorvaneEditor : public juce::AudioProcessorEditor, private juce::Timer, private juce::KeyListener
{
public:
    static constexpr int minimumWidth = EditorSize::minimumWidth, minimumHeight = EditorSize::minimumHeight;
    static constexpr int maximumWidth = EditorSize::maximumWidth, maximumHeight = EditorSize::maximumHeight;
    static constexpr double aspectRatio = 1200.0 / 640.0;
    static_assert (EditorSize::canvasWidth == MainPanel::canvasWidth && EditorSize::canvasHeight == MainPanel::canvasHeight);
    static constexpr int timerPeriodMs = 33;
    // No text is drawn less high than this, in screen pixels.
    static constexpr float minimumTextPixels = 9.0f;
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
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    MainPanel& getMainPanel() noexcept { return mainPanel; }
    // The canvas's scale and where it lies: the largest that fits the window, centred.
    float getScale() const noexcept;
    juce::Rectangle<float> getCanvasArea() const noexcept;
    // A size of `percent` % of the canvas, as the "..." menu offers them.
    void setZoom (int percent);
    // Created on first use.
    juce::TooltipWindow& getTooltipWindow();
    bool hasTooltipWindow() const noexcept { return tooltipWindow != nullptr; }

    void parentHierarchyChanged() override;

    void mouseEnter (const juce::MouseEvent&) override { noteMouseActivity(); }
    void mouseMove (const juce::MouseEvent&) override { noteMouseActivity(); }
    void mouseDown (const juce::MouseEvent&) override { noteMouseActivity(); }
    void mouseDrag (const juce::MouseEvent&) override { noteMouseActivity(); }

private:
    void timerCallback() override;
    // On the window's top component, which keys reach last.
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    using juce::Component::keyPressed;
    void onVBlank();
    void tickAt (double nowMs);
    void noteMouseActivity();
    void dropIdleTooltipWindow (double nowMs);

    EditorConnection& engine;
    TarnLookAndFeel lookAndFeel;
    MainPanel mainPanel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    juce::Component::SafePointer<juce::Component> keyWindow; // the top component we listen to
    bool keepsSize = false; // from the end of the constructor on
    static constexpr int transientSide = 100;
    double lastTickMs = 0.0, lastVBlankMs = -1.0e9, lastMouseActivityMs = 0.0;
    juce::VBlankAttachment vBlank { this, [this] { onVBlank(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneEditor)
};
} // namespace corvane
