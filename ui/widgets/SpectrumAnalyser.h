#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace corvane
{
class SampleFifo;

// The spectrum of one feed as the EQ display draws it: levels at numPoints frequencies spaced
// evenly in log frequency from 20 Hz to 20 kHz, in dB with a tilt of 4.5 dB per octave about
// 1 kHz (so a voice's spectrum reads level rather than falling), smoothed across frequency and
// over time. Message thread only: the FFT runs here, never on the audio thread.
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numPoints = 160;
    static constexpr float floorDb = -100.0f;
    static constexpr float slopeDbPerOctave = 4.5f;

    SpectrumAnalyser();

    // Takes every sample waiting in `feed`. Returns true when the levels moved (new audio, or
    // the curve still falling after the audio stopped); false once nothing arrives and the
    // curve rests at the floor, so the display need not repaint.
    bool update (SampleFifo& feed, double sampleRate);
    // Drops the history and rests the curve at the floor.
    void reset();

    const std::array<float, numPoints>& getLevels() const noexcept { return levels; }
    bool isResting() const noexcept { return resting; }

    // Frequency of point i (20 Hz to 20 kHz).
    static float pointFrequency (int index) noexcept;
    // The tilt added at a frequency: 4.5 dB per octave, 0 at 1 kHz.
    static float slopeAt (float frequencyHz) noexcept;

    // Runs the analysis of the newest fftSize samples of `history` (oldest first) into `out`,
    // without the time smoothing: what update() shows for a steady signal.
    void analyse (const float* samples, double sampleRate, std::array<float, numPoints>& out);

private:
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false };
    std::vector<float> history, ordered, work;
    std::array<float, numPoints> levels {}, fresh {};
    int writePosition = 0;
    bool resting = true;
    float windowGain = 0.5f;
};
} // namespace corvane
