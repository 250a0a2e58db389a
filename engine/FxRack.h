#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"

namespace corvane
{
// The optional extra effects: six inserts and the widener.
class FxRack
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Bitcrush, FX chorus, flanger, phaser, tremolo and doubler, each when switched on.
    void processInserts (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                         const FxSettings& fx, double bpm);

    // Acts only when the widener is on and two channels are in use.
    void processWidener (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                         const FxSettings& fx);

    // Retunes the low-pass of both doubler voices when the frequency moves by 1 Hz or more;
    // the new design is written into the shared coefficient set, so nothing is allocated.
    void setDoublerTone (float frequencyHz) noexcept;

    const juce::dsp::IIR::Coefficients<float>& getDoublerToneCoefficients() const noexcept { return *toneFilters[0].coefficients; }

private:
    using Block = juce::dsp::AudioBlock<float>;

    void processBitcrush (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, const FxSettings& fx) noexcept;
    void processFxChorus (Block block, const FxSettings& fx, double bpm) noexcept;
    void processFlanger (Block block, const FxSettings& fx, double bpm) noexcept;
    void processPhaser (Block block, const FxSettings& fx, double bpm) noexcept;
    void processTremolo (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, const FxSettings& fx, double bpm) noexcept;
    void processDoubler (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, const FxSettings& fx) noexcept;

    // The framework effects were prepared for two channels and the maximum block size; a mono
    // block gets a silent second channel, and longer blocks go through in prepared-size slices.
    template <typename Effect>
    void processFramework (Effect& effect, Block block) noexcept;

    double sampleRate = 44100.0;
    juce::dsp::Chorus<float> flanger;
    juce::dsp::Chorus<float> fxChorus;
    juce::dsp::Phaser<float> phaser;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> doublerLine;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> haasLine;
    juce::dsp::LinkwitzRileyFilter<float> crossover;
    juce::dsp::IIR::Filter<float> toneFilters[2];
    float lastMonoLow = -1.0f;
    float lastDoublerTone = -1.0f;
    double tremoloPhase = 0.0;
    double doublerPhases[2] {};
    int32_t crushCounter = 0;
    float crushHeld[2] {};

    int preparedBlockSize = 0;
    juce::AudioBuffer<float> silentChannel;
};
} // namespace corvane
