#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

#include "engine/ChainSettings.h"
#include "engine/dsp/FilterKernels.h"

namespace corvane
{
// The four-band EQ (body shelf, mud and presence peaks, air shelf) with its optional console
// colouring. The designs come from EqDesign, which also draws the editor's curve.
class EqConsole
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;

private:
    // Whether every band's gain and frequency and the console switch are the cached ones.
    bool isCurrent (const ChainSettings& s) const noexcept;
    // Rebuilds the band coefficients in place and caches what they were built from.
    void update (const ChainSettings& s) noexcept;

    double sampleRate = 44100.0;
    std::array<juce::dsp::IIR::Coefficients<float>::Ptr, 4> sets; // one design per band, both channels
    BiquadCascade<4> cascade;
    std::array<float, 4> gainCache { -999.0f, -999.0f, -999.0f, -999.0f };
    std::array<float, 4> frequencyCache { -1.0f, -1.0f, -1.0f, -1.0f };
    bool consoleCache = false;
};
} // namespace corvane
