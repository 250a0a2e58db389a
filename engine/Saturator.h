#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace corvane
{
// Exciter high-pass and tone shelf of the saturation. The drive curve itself runs in the
// engine's block loop with these filters.
class Saturator
{
public:
    Saturator();

    void prepare (double newSampleRate);
    void reset();

    // Rebuilds the shelf in place only when the tone differs exactly from the current one.
    void setTone (float tone) noexcept;

    double sampleRate = 44100.0;
    float lastTone = -1.0f; // -1 forces a rebuild
    std::array<juce::dsp::IIR::Filter<float>, 2> exciterFilters; // 3500 Hz high-pass per channel
    std::array<juce::dsp::IIR::Filter<float>, 2> toneFilters;    // 3000 Hz high shelf per channel
};
} // namespace corvane
