#include "engine/rack/Tremolo.h"

#include "engine/EngineConstants.h"
#include "engine/FastTanh.h"
#include "engine/rack/Modulation.h"

namespace corvane
{
void Tremolo::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

void Tremolo::reset() noexcept
{
    phase = 0.0;
}

void Tremolo::process (juce::AudioBuffer<float>& block, const FxSettings& fx, double bpm) noexcept
{
    if (! fx.fxTremOn)
        return;

    const float rate = modulationRate (fx.fxTremSync, fx.fxTremDiv, fx.fxTremRate, bpm);
    const double step = twoPi * rate / sampleRate;
    const float k = tremoloSteepness (fx.fxTremShape);
    const float normaliser = 1.0f / std::tanh (k);
    const double stereoOffset = fx.fxTremStereo * juce::MathConstants<double>::pi / 100.0;
    const float depth = fx.fxTremDepth / 100.0f;
    const int numChannels = block.getNumChannels();

    float* const* data = block.getArrayOfWritePointers();
    const double offsetCos = std::cos (stereoOffset);
    const double offsetSin = std::sin (stereoOffset);
    Rotor lfoSine;
    lfoSine.setStep (step);

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        if (i % rotationSpan == 0)
            lfoSine.setPhase (phase);

        for (int c = 0; c < numChannels; ++c)
        {
            // sin (phase + offset) for the second channel, by the angle-sum identity
            const double sine = c == 1 ? lfoSine.s * offsetCos + lfoSine.c * offsetSin : lfoSine.s;
            const float lfo = tanhOfSample (k * (float) sine) * normaliser;
            const float u = 0.5f * lfo + 0.5f;
            data[c][i] *= 1.0f - depth * u;
        }

        lfoSine.advance();
        phase += step;
        if (phase > twoPi)
            phase -= twoPi;
    }
}
} // namespace corvane
