#include "engine/rack/Doubler.h"

#include "engine/DelayTap.h"
#include "engine/FilterKernels.h"
#include "engine/rack/Modulation.h"

namespace corvane
{
void Doubler::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lineSize = juce::jmax (4, (int) (0.08 * sampleRate) + 4 + 1);
    line.assign ((size_t) lineSize, 0.0f);

    // One set for both voices; setTone overwrites it in place from here on.
    toneSet = new juce::dsp::IIR::Coefficients<float> (juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, 1000.0f));
    lastTone = -1.0f;
    setTone (12000.0f);
    reset();
}

void Doubler::reset()
{
    std::fill (line.begin(), line.end(), 0.0f);
    position = 0;
    for (auto& z : toneState)
        z = {};
    phases[0] = 0.0;
    phases[1] = juce::MathConstants<double>::halfPi;
}

void Doubler::setTone (float frequencyHz) noexcept
{
    if (std::abs (frequencyHz - lastTone) < 1.0f)
        return;

    lastTone = frequencyHz;
    const float cutoff = juce::jmin (frequencyHz, (float) (0.45 * sampleRate));
    *toneSet = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, cutoff);
}

void Doubler::process (juce::AudioBuffer<float>& block, const FxSettings& fx, double) noexcept
{
    if (! fx.fxDoublerOn)
        return;

    setTone (fx.fxDoublerTone);

    const float toSamples = 0.001f * (float) sampleRate;
    const float centreA = (fx.fxDoublerSpread / 100.0f * 20.0f + 10.0f) * toSamples;
    const float centreB = (fx.fxDoublerSpread / 100.0f * 24.0f + 14.0f) * toSamples;
    const float depth = (fx.fxDoublerDetune / 100.0f * 2.8f + 0.2f) * toSamples;
    const float gain = fx.fxDoublerMix / 100.0f * 0.7f;
    const double stepA = twoPi * 0.27 / sampleRate;
    const double stepB = twoPi * 0.33 / sampleRate;

    float* left = block.getWritePointer (0);
    float* right = block.getNumChannels() > 1 ? block.getWritePointer (1) : nullptr;

    float* l = line.data();
    const float* tone = toneSet->getRawCoefficients();
    auto state = toneState;

    Rotor voiceA, voiceB;
    voiceA.setStep (stepA);
    voiceB.setStep (stepB);

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const float input = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
        l[position] = input;

        if (i % rotationSpan == 0)
        {
            voiceA.setPhase (phases[0]);
            voiceB.setPhase (phases[1]);
        }
        const double sA = voiceA.s;
        const double sB = voiceB.s;
        voiceA.advance();
        voiceB.advance();
        phases[0] += stepA;
        phases[1] += stepB;
        for (auto& p : phases)
            if (p > twoPi)
                p -= twoPi;

        const auto delayA = (float) (sA * depth + centreA);
        const auto delayB = (float) (sB * depth + centreB);
        const float tapA = biquadSample (tone, state[0], LagrangeTap (position, delayA, lineSize).read (l));
        const float tapB = biquadSample (tone, state[1], LagrangeTap (position, delayB, lineSize).read (l));
        position = position == 0 ? lineSize - 1 : position - 1;

        if (right != nullptr)
        {
            left[i] += gain * tapA;
            right[i] += gain * tapB;
        }
        else
        {
            left[i] += gain * (tapA + tapB) * 0.5f;
        }
    }

    toneState = state;
}
} // namespace corvane
