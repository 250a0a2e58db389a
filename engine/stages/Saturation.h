#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

#include "engine/ChainSettings.h"
#include "engine/dsp/FilterKernels.h"

namespace corvane
{
// The colour section's saturation: a tanh drive with a driven 3500 Hz exciter band added,
// then a 3000 Hz tone shelf of up to 6 dB either way. Runs when the colour and its own
// switch are on; with the drive at its floor only the shelf acts, and not even that at the
// tone's centre.
class Saturation
{
public:
    Saturation();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;

private:
    // The kernel, and its AVX2 build (engine/dsp/WideKernels.h).
    void processWith (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;
    void processWide (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;
    // Rebuilds the shelf in place only when the tone differs exactly from the current one.
    void setTone (float tone) noexcept;

    double sampleRate = 44100.0;
    float lastTone = -1.0f;                                       // -1 forces a rebuild
    juce::dsp::IIR::Coefficients<float>::Ptr exciterSet, toneSet; // 3500 Hz high-pass, 3000 Hz high shelf
    BiquadCascade<1> exciter, toneShelf;                          // both channels each
    juce::AudioBuffer<float> excited; // the exciter band of each channel, then the tanh exponentials of one
};
} // namespace corvane
