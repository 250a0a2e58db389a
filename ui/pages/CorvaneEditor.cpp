#include "ui/pages/CorvaneEditor.h"

#include "plugin/EditHistory.h"
#include "plugin/EditorConnection.h"
#include "plugin/EditorSize.h"
#include "ui/platform/HostWindow.h"
#include "ui/platform/WineRepaint.h"
#include "ui/widgets/Palette.h"

namespace corvane
{
CorvaneEditor::CorvaneEditor (juce::AudioProcessor& p, EditorConnection& connection)
    : juce::AudioProcessorEditor (p), engine (connection), mainPanel (connection)
{
    // Read before the limits below first size the window.
    const auto size = engine.getEditorSize().get();

    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (mainPanel);
    engine.getEditHistory().setRecording (true);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    setSize (size.x, size.y);
    keepsSize = true;

    // Moves over any child reach the editor too, to bring up the tooltip window.
    addMouseListener (this, true);
    startTimer (timerPeriodMs);
}

CorvaneEditor::~CorvaneEditor()
{
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);
    stopTimer();
    removeMouseListener (this);
    tooltipWindow = nullptr;
    engine.getEditHistory().setRecording (false);
    // Children are told before any of them goes.
    setLookAndFeel (nullptr);
}

void CorvaneEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::windowBackground));
    // Every child's text is drawn between here and paintOverChildren (no child is opaque, so
    // this runs for any repaint inside the editor).
    const auto pixelsPerCanvasUnit = g.getInternalContext().getPhysicalPixelScaleFactor() * getScale();
    setMinimumFontHeight (pixelsPerCanvasUnit > 0.0f ? minimumTextPixels / pixelsPerCanvasUnit : 0.0f);
}

void CorvaneEditor::paintOverChildren (juce::Graphics&)
{
    setMinimumFontHeight (0.0f);
}

float CorvaneEditor::getScale() const noexcept
{
    return juce::jmin ((float) getWidth() / (float) MainPanel::canvasWidth, (float) getHeight() / (float) MainPanel::canvasHeight);
}

juce::Rectangle<float> CorvaneEditor::getCanvasArea() const noexcept
{
    const auto scale = getScale();
    return juce::Rectangle<float> ((float) MainPanel::canvasWidth * scale, (float) MainPanel::canvasHeight * scale)
        .withCentre (getLocalBounds().toFloat().getCentre());
}

void CorvaneEditor::resized()
{
    // Laid out once in canvas coordinates; a window size is only a transform.
    mainPanel.setBounds (0, 0, MainPanel::canvasWidth, MainPanel::canvasHeight);
    const auto area = getCanvasArea();
    // Whole-pixel offsets keep the canvas's edges sharp.
    mainPanel.setTransform (juce::AffineTransform::scale (getScale())
                                .translated (std::floor (area.getX()), std::floor (area.getY())));
    // A window a few pixels across is a host tearing down or not yet laid out, not a size anyone chose.
    if (keepsSize && getWidth() >= transientSide && getHeight() >= transientSide)
        engine.getEditorSize().set (getWidth(), getHeight());
}

void CorvaneEditor::setZoom (int percent)
{
    setSize (juce::roundToInt (MainPanel::canvasWidth * percent / 100.0), juce::roundToInt (MainPanel::canvasHeight * percent / 100.0));
}

void CorvaneEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_VST3)
        return;
    auto* top = getTopLevelComponent();
    if (top == keyWindow.getComponent())
        return;
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);
    keyWindow = top != this ? top : nullptr;
    if (keyWindow != nullptr)
        keyWindow->addKeyListener (this);
}

bool CorvaneEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Tab still moves the focus, which the framework does once no one used the key.
    if (key.isKeyCode (juce::KeyPress::tabKey))
        return false;
    auto* peer = getPeer();
    const auto host = peer != nullptr ? hostwindow::parentOf (*peer) : 0;
    if (host == 0)
        return false;
    hostwindow::sendKeyToHostWindow (host, key);
    return true;
}

juce::TooltipWindow& CorvaneEditor::getTooltipWindow()
{
    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
    return *tooltipWindow;
}

void CorvaneEditor::noteMouseActivity()
{
    lastMouseActivityMs = juce::Time::getMillisecondCounterHiRes();
    getTooltipWindow();
}

void CorvaneEditor::dropIdleTooltipWindow (double nowMs)
{
    if (tooltipWindow == nullptr || tooltipWindow->isVisible())
        return;
    // A resting mouse has had its tip by now; the next move brings the window back.
    const bool rested = nowMs - lastMouseActivityMs > tooltipDelayMs + 1000.0;
    if (rested || ! isMouseOver (true))
        tooltipWindow = nullptr;
}

void CorvaneEditor::tickAt (double nowMs)
{
    lastTickMs = nowMs;
    dropIdleTooltipWindow (nowMs);
    mainPanel.tick();
    flushRepaintsUnderWine (*this);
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
