#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace corvane
{
// The loudness of the output as a producer reads it, from 100 ms block powers (K-weighted mean
// square summed over the channels): short-term over the last 3 s, and integrated, gated as the
// broadcast measure gates it (400 ms blocks every 100 ms, -70 LUFS absolute, -10 LU relative),
// since the last reset. Message thread.
class LoudnessReadout
{
public:
    void addBlock (double power);
    void reset();

    // -infinity before anything measured, or while everything was below the gate.
    double getShortTermLufs() const noexcept;
    double getIntegratedLufs() const noexcept;

private:
    std::vector<double> recent;  // the last 30 blocks
    std::vector<double> gated;   // every 400 ms block since the reset
};

// Horizontal bar of 22 segments over -48 to 0 dBFS; the top three light in pink. Given room
// (30 pixels of height or more) it adds a dB scale under the bar, the held peak as a number
// above it, a clip mark at its end that stays lit until the meter is clicked, and, for the
// output, the short-term and integrated loudness (a click starts the integrated anew).
class LevelMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int numSegments = 22;
    static constexpr double peakHoldMs = 2000.0;

    explicit LevelMeter (juce::Colour colour, bool showsLoudness = false);
    ~LevelMeter() override;

    // Takes the peak magnitude (linear, 1 = full scale) since the previous call. The bar jumps
    // up at once and falls by at most 0.025 of the scale per call.
    void setLevel (float peak);
    void setLevel (float peak, double nowMs);
    float getLevel() const noexcept { return level; }
    // Adds the output's loudness blocks that arrived; repaints when a read-out changed.
    void addLoudnessBlock (double power);

    int getNumLitSegments() const noexcept;
    juce::Colour getSegmentColour (int index) const noexcept;

    float getHeldPeakDb() const noexcept { return heldPeakDb; }
    bool isClipped() const noexcept { return clipped; }
    const LoudnessReadout& getLoudness() const noexcept { return loudness; }
    // Clears the clip mark and the held peak, and starts the integrated loudness anew.
    void resetHolds();

    // Where each part goes (empty when the meter has no room for it).
    juce::Rectangle<float> getBarArea() const noexcept;
    juce::Rectangle<float> getClipArea() const noexcept;
    juce::Rectangle<float> getPeakTextArea() const noexcept;
    juce::Rectangle<float> getLoudnessTextArea() const noexcept;
    juce::String getPeakText() const;
    juce::String getLoudnessText() const;
    // The scale's labels and where they go.
    std::vector<std::pair<juce::String, juce::Rectangle<float>>> getScaleLabels() const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    bool hasRoom() const noexcept { return getHeight() >= 30; }

    juce::Colour colour;
    bool withLoudness;
    float level = 0.0f;
    float heldPeakDb = -200.0f;
    double heldAtMs = 0.0;
    bool clipped = false;
    LoudnessReadout loudness;
    juce::String shownLoudness;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace corvane
