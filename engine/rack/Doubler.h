#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"

namespace corvane
{
// The doubler: two slowly drifting delayed copies of the voice, one per side, through a
// shared low-pass.
class Doubler
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (juce::AudioBuffer<float>& block, const FxSettings& fx, double bpm) noexcept;

    // Retunes the low-pass of both voices when the frequency moves by 1 Hz or more; the new
    // design is written into the shared coefficient set, so nothing is allocated.
    void setTone (float frequencyHz) noexcept;

    const juce::dsp::IIR::Coefficients<float>& getToneCoefficients() const noexcept { return *toneFilters[0].coefficients; }

private:
    double sampleRate = 44100.0;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line;
    juce::dsp::IIR::Filter<float> toneFilters[2];
    float lastTone = -1.0f;
    double phases[2] {};
};
} // namespace corvane
