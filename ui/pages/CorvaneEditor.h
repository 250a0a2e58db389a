#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/pages/MainPanel.h"
#include "ui/widgets/TarnLookAndFeel.h"

namespace corvane
{
class CorvaneProcessor;

// The plug-in window: the main panel laid out once on the 1200 x 640 canvas and scaled
// uniformly to the window, and the interface's one timer.
class CorvaneEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int minimumWidth = 720, minimumHeight = 384;
    static constexpr int maximumWidth = 1800, maximumHeight = 960;
    static constexpr double aspectRatio = 1200.0 / 640.0;
    static constexpr int timerPeriodMs = 33;

    explicit CorvaneEditor (CorvaneProcessor&);
    ~CorvaneEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    MainPanel& getMainPanel() noexcept { return mainPanel; }
    float getScale() const noexcept { return (float) getWidth() / (float) MainPanel::canvasWidth; }

private:
    void timerCallback() override;

    TarnLookAndFeel lookAndFeel;
    MainPanel mainPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneEditor)
};
} // namespace corvane
