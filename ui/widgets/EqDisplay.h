#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

namespace corvane
{
// Response curve of the four-band EQ with one draggable handle per band: vertical drag sets
// the gain, horizontal the frequency. The curve uses the engine's own band design.
class EqDisplay : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int numBands = 4;

    explicit EqDisplay (juce::AudioProcessorValueTreeState& parameterState);
    ~EqDisplay() override;

    // Re-reads the parameters; repaints only when something moved.
    void update();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Mappings for a display of the given size: 20 Hz to 20 kHz across, +-18 dB up and down.
    static float frequencyToX (float frequencyHz, float width) noexcept;
    static float xToFrequency (float x, float width) noexcept;
    static float gainToY (float gainDb, float height) noexcept;

    // "900 Hz", "4.5 kHz".
    static juce::String formatFrequency (float hz);

    juce::Point<float> getHandlePosition (int band) const noexcept;
    // Band whose handle is nearest and closer than 14 pixels; -1 for none.
    int findBandAt (juce::Point<float> position) const noexcept;
    juce::String getReadoutText (int band) const;
    // The read-out box of the shown band, wide enough for its whole text; empty when none shows.
    juce::Rectangle<float> getReadoutBounds() const;
    // The sampled response curve as an open path, and the filled area under/over it.
    juce::Path createResponsePath() const;
    juce::Path createAreaPath (const juce::Path& response) const;

    int getDragBand() const noexcept { return dragBand; }
    int getHoverBand() const noexcept { return hoverBand; }
    float getBandGain (int band) const noexcept { return bandGain[(size_t) band]; }
    float getBandFrequency (int band) const noexcept { return bandFreq[(size_t) band]; }
    bool isBandOn (int band) const noexcept { return bandOn[(size_t) band]; }
    bool isConsoleOn() const noexcept { return console; }

private:
    static juce::Font readoutFont();
    void setParameter (juce::RangedAudioParameter*, float value);

    std::array<juce::RangedAudioParameter*, numBands> gainParams {};
    std::array<juce::RangedAudioParameter*, numBands> freqParams {};
    std::array<std::atomic<float>*, numBands> onValues {};
    std::atomic<float>* consoleValue = nullptr;

    std::array<bool, numBands> bandOn { true, true, true, true };
    std::array<float, numBands> bandGain {};
    std::array<float, numBands> bandFreq { 150.0f, 400.0f, 4500.0f, 12000.0f };
    bool console = false;
    int dragBand = -1;
    int hoverBand = -1;
    juce::Point<float> lastMouse;
    // Where the drag has taken the handle, unsnapped: only the values sent are snapped, so
    // small (Shift) steps add up instead of being rounded away one by one.
    juce::Point<float> dragPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqDisplay)
};
} // namespace corvane
