#include "ui/pages/CorvaneEditor.h"

#include "engine/CorvaneProcessor.h"
#include "ui/widgets/Palette.h"

namespace corvane
{
CorvaneEditor::CorvaneEditor (CorvaneProcessor& p)
    : juce::AudioProcessorEditor (p)
    , corvaneProcessor (p)
    , mainPanel (p)
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (mainPanel);
    corvaneProcessor.getEditHistory().setRecording (true);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    setSize (MainPanel::canvasWidth, MainPanel::canvasHeight);

    startTimer (timerPeriodMs);
}

CorvaneEditor::~CorvaneEditor()
{
    stopTimer();
    corvaneProcessor.getEditHistory().setRecording (false);
    // Children are told before any of them goes.
    setLookAndFeel (nullptr);
}

void CorvaneEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::windowBackground));
}

void CorvaneEditor::resized()
{
    // Laid out once in canvas coordinates; a window size is only a transform.
    mainPanel.setBounds (0, 0, MainPanel::canvasWidth, MainPanel::canvasHeight);
    mainPanel.setTransform (juce::AffineTransform::scale (getScale()));
}

void CorvaneEditor::tickAt (double nowMs)
{
    lastTickMs = nowMs;
    mainPanel.tick();
}

void CorvaneEditor::onVBlank()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    lastVBlankMs = now;
    // Within a few milliseconds: refresh callbacks at 100 Hz give a tick every third one.
    if (now - lastTickMs >= timerPeriodMs - 4)
        tickAt (now);
}

void CorvaneEditor::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const bool refreshArrives = now - lastVBlankMs < 4.0 * timerPeriodMs;
    const auto period = refreshArrives ? watchdogPeriodMs : timerPeriodMs;

    if (getTimerInterval() != period)
        startTimer (period);

    if (! refreshArrives)
        tickAt (now);
}
} // namespace corvane
