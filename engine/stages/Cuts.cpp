/*
 * Runs a high-pass and a low-pass section in place over one or two channels, skipping each while
 * its setting counts as off. prepare must come first: it creates the coefficient sets and hands
 * them to the filters, and process then overwrites those same sets once a cutoff has moved far
 * enough. reset reaches only the filters, leaving the designs and remembered cutoffs alone.
 */
#include "engine/stages/Cuts.h"

#include "engine/dsp/DesignFrequency.h"
#include "engine/EngineConstants.h"

namespace corvane
{
namespace
{
constexpr float lowCutThreshold = 0.01f; // Hz of movement before a rebuild
constexpr float highCutThreshold = 0.5f;
constexpr float cutQ = 0.707f;
} // namespace

void Cuts::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // No cutoff of 0 Hz or more lies within the threshold of -1, so the first block with this
    // filter on replaces the 20 Hz starting design.
    lastLowCut = -1.0f;
    lowSet = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 20.0f);
    lowCutFilter.setSection (0, lowSet.get());
    lastHighCut = -1.0f;
    highSet = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, designFrequency (sampleRate, 20000.0f));
    highCutFilter.setSection (0, highSet.get());
    reset();
}

void Cuts::reset()
{
    lowCutFilter.reset();
    highCutFilter.reset();
}

void Cuts::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    const int n = block.getNumSamples();
    float* left = block.getWritePointer (0);
    float* right = block.getNumChannels() > 1 ? block.getWritePointer (1) : nullptr;

    const bool lowOn = ! isLowCutOff (s.lowCut);
    const bool highOn = ! isHighCutOff (s.highCut);

    // Written into the set both channels share, so nothing is allocated here.
    if (lowOn && std::abs (s.lowCut - lastLowCut) > lowCutThreshold)
    {
        *lowSet = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (sampleRate, designFrequency (sampleRate, s.lowCut), cutQ);
        lastLowCut = s.lowCut;
    }
    if (highOn && std::abs (s.highCut - lastHighCut) > highCutThreshold)
    {
        *highSet = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, designFrequency (sampleRate, s.highCut), cutQ);
        // Stored only on a rebuild, so small moves add up: after a design at 8000 Hz, 8000.3 is
        // ignored but 8000.6 rebuilds.
        lastHighCut = s.highCut;
    }

    if (lowOn && highOn) // one pass, the two sections side by side in one register
        lowCutFilter.processThen (highCutFilter, left, right, n);
    else if (lowOn)
        lowCutFilter.process (left, right, n);
    else if (highOn)
        highCutFilter.process (left, right, n);
}
} // namespace corvane
