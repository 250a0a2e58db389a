#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"

#include <array>
#include <vector>

namespace corvane
{
// The doubler: two slowly drifting delayed copies of the voice, one per side, through a
// shared low-pass.
class Doubler
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // The voices' drift back to where a reset puts it.
    void restartLfos() noexcept;
    void process (juce::AudioBuffer<float>& block, const FxSettings& fx, double bpm) noexcept;

    // Retunes the low-pass of both voices when the frequency moves by 1 Hz or more; the new
    // design is written into the shared coefficient set, so nothing is allocated.
    void setTone (float frequencyHz) noexcept;

    const juce::dsp::IIR::Coefficients<float>& getToneCoefficients() const noexcept { return *toneSet; }

private:
    double sampleRate = 44100.0;
    // The framework's Lagrange delay line kept inline (see LagrangeTap). Both voices read the
    // same input, so one line serves both, where the framework's kept two identical ones.
    std::vector<float> line;
    int lineSize = 4;
    int position = 0;
    juce::dsp::IIR::Coefficients<float>::Ptr toneSet; // the low-pass both voices share
    std::array<std::array<float, 2>, 2> toneState {};
    float lastTone = -1.0f;
    double phases[2] {};
};
} // namespace corvane
