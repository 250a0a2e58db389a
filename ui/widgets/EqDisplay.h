#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace corvane
{
// Response curve of the four-band EQ with one draggable handle per band: vertical drag sets
// the gain, horizontal the frequency. The curve uses the engine's own band design. Behind it:
// a grid with its frequencies and gains, the regions the low and high cut take away (with
// their frequencies), and the live spectrum of the input and the output as the owner hands it
// over, chosen with the PRE / POST / BOTH / OFF box in the corner.
class EqDisplay : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int numBands = 4;
    static constexpr int numSpectrumPoints = 160;
    using Spectrum = std::array<float, numSpectrumPoints>;
    // The spectrum's scale: 0 dB at the top, this at the bottom.
    static constexpr float spectrumBottomDb = -90.0f;

    explicit EqDisplay (juce::AudioProcessorValueTreeState& parameterState);
    ~EqDisplay() override;

    // Re-reads the parameters; repaints only when something moved.
    void update();

    // The curves to draw behind the response (null: none). Repaints.
    void setSpectrum (const Spectrum* before, const Spectrum* after);
    bool showsSpectrum() const noexcept { return showPre || showPost; }
    static float spectrumDbToY (float db, float height) noexcept;
    // The analyser choice in the corner (items 1 to 4: PRE, POST, BOTH, OFF).
    juce::ComboBox& getAnalyserChoice() noexcept { return analyserChoice; }
    // The shaded regions of the cuts that are on, in the display's coordinates (empty when off).
    juce::Rectangle<float> getLowCutRegion() const noexcept;
    juce::Rectangle<float> getHighCutRegion() const noexcept;
    void resized() override;

    // The scale and cut labels as drawn: frequencies along the bottom, EQ gains at the left,
    // spectrum levels at the right (while a spectrum shows), and the cut frequencies.
    struct Label
    {
        juce::String text;
        juce::Rectangle<float> area;
        juce::Justification justification;
    };
    std::vector<Label> getLabels() const;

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
    static juce::Font labelFont();
    void setParameter (juce::RangedAudioParameter*, float value);

    std::array<juce::RangedAudioParameter*, numBands> gainParams {};
    std::array<juce::RangedAudioParameter*, numBands> freqParams {};
    std::array<std::atomic<float>*, numBands> onValues {};
    std::atomic<float>* consoleValue = nullptr;
    std::atomic<float>* lowCutValue = nullptr;
    std::atomic<float>* highCutValue = nullptr;
    float lowCut = 20.0f, highCut = 20000.0f;
    Spectrum pre {}, post {};
    bool showPre = false, showPost = false;
    juce::ComboBox analyserChoice;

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
