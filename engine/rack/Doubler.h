#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/ChainSettings.h"
#include "engine/ParameterRow.h"
#include "engine/rack/CardDescription.h"
#include "engine/rack/DoublerSettings.h"

#include <array>
#include <vector>

namespace corvane
{
// The doubler: two slowly drifting delayed copies of the voice, one per side, through a
// shared low-pass.
class Doubler
{
public:
    // Its rows of the parameter table, in host order.
    static constexpr auto parameters = [] {
        using namespace rowkinds;
        return rowsOf (
            row ("fxDoublerOn", "Doubler On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&DoublerSettings::fxDoublerOn>()),
            row ("fxDoublerMix", "Doubler Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&DoublerSettings::fxDoublerMix>()).shownAs (ValueText::percent),
            row ("fxDoublerSpread", "Doubler Spread", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&DoublerSettings::fxDoublerSpread>()).shownAs (ValueText::percent),
            row ("fxDoublerDetune", "Doubler Detune", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&DoublerSettings::fxDoublerDetune>()).shownAs (ValueText::percent),
            row ("fxDoublerTone", "Doubler Tone", F, 2000.0f, 20000.0f, 10.0f, 8000.0f, "Hz", at<&DoublerSettings::fxDoublerTone>()).shownAs (ValueText::kilo));
    }();
    // Its card on the advanced page.
    static const CardDescription& card();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // The voices' drift back to where a reset puts it.
    void restartLfos() noexcept;
    // Whether it acts on the block at all; switched off it leaves the block alone.
    static bool isOn (const DoublerSettings& fx) noexcept { return fx.fxDoublerOn; }
    void process (juce::AudioBuffer<float>& block, const DoublerSettings& fx, double bpm) noexcept;

    // Retunes the low-pass of both voices when the frequency moves by 1 Hz or more; the new
    // design is written into the shared coefficient set, so nothing is allocated.
    void setTone (float frequencyHz) noexcept;

    const juce::dsp::IIR::Coefficients<float>& getToneCoefficients() const noexcept { return *toneSet; }

private:
    // The kernel, and its AVX2 build (engine/dsp/WideKernels.h).
    void processWith (juce::AudioBuffer<float>& block, const DoublerSettings& fx, double bpm) noexcept;
    void processWide (juce::AudioBuffer<float>& block, const DoublerSettings& fx, double bpm) noexcept;
    double sampleRate = 44100.0;
    // The framework's Lagrange delay line kept inline (see LagrangeTap). Both voices read the
    // same input, so one line serves both, where the framework's kept two identical ones. Its
    // first samples are repeated past its end, so a read's four samples always lie in a row.
    static constexpr int guard = 3;
    std::vector<float> line;
    int lineSize = 4;
    int position = 0;
    juce::dsp::IIR::Coefficients<float>::Ptr toneSet; // the low-pass both voices share
    std::array<std::array<float, 2>, 2> toneState {};
    float lastTone = -1.0f;
    double phases[2] {};
};
} // namespace corvane
