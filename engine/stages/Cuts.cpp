#include "engine/stages/Cuts.h"

#include "engine/DesignFrequency.h"
#include "engine/EngineConstants.h"
#include "engine/stages/FilterRun.h"

namespace corvane
{
namespace
{
constexpr float lowCutThreshold = 0.01f;   // Hz of movement before a rebuild
constexpr float highCutThreshold = 0.5f;
constexpr float cutQ = 0.707f;
} // namespace

void Cuts::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lastLowCut = -1.0f;
    auto lowCoefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 20.0f);
    filters[0].coefficients = lowCoefficients;
    filters[1].coefficients = lowCoefficients;
    lastHighCut = -1.0f;
    auto highCoefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, designFrequency (sampleRate, 20000.0f));
    filters[2].coefficients = highCoefficients;
    filters[3].coefficients = highCoefficients;
    reset();
}

void Cuts::reset()
{
    for (auto& f : filters)
        f.reset();
}

void Cuts::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    const int c = block.getNumChannels();
    const int n = block.getNumSamples();

    if (! isLowCutOff (s.lowCut))
    {
        if (std::abs (s.lowCut - lastLowCut) > lowCutThreshold)
        {
            // Written into the set both channels share, so nothing is allocated here.
            *filters[0].coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (sampleRate, s.lowCut, cutQ);
            if (filters[1].coefficients != filters[0].coefficients)
                filters[1].coefficients = filters[0].coefficients;
            lastLowCut = s.lowCut;
        }
        for (int ch = 0; ch < c; ++ch)
            runFilter (filters[(size_t) ch], block.getWritePointer (ch), n);
    }

    if (! isHighCutOff (s.highCut))
    {
        if (std::abs (s.highCut - lastHighCut) > highCutThreshold)
        {
            *filters[2].coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (
                sampleRate, designFrequency (sampleRate, s.highCut), cutQ);
            if (filters[3].coefficients != filters[2].coefficients)
                filters[3].coefficients = filters[2].coefficients;
            lastHighCut = s.highCut;
        }
        for (int ch = 0; ch < c; ++ch)
            runFilter (filters[2 + (size_t) ch], block.getWritePointer (ch), n);
    }
}
} // namespace corvane
