#include "engine/rack/Doubler.h"

#include "engine/dsp/DelayTap.h"
#include "engine/dsp/DesignFrequency.h"
#include "engine/dsp/LanePair.h"
#include "engine/rack/Modulation.h"

namespace corvane
{
const CardDescription& Doubler::card()
{
    // clang-format off
    static const CardDescription description {
        "DOUBLER", CardArt::voiceDoubles, CardAccent::pink, "fxDoublerOn", "", "", "",
        { { "fxDoublerMix", "MIX" }, { "fxDoublerSpread", "SPREAD" },
            { "fxDoublerDetune", "DETUNE" }, { "fxDoublerTone", "TONE" } },
        {
            { "Tight Double", { { "fxDoublerMix", 40.0f }, { "fxDoublerSpread", 20.0f }, { "fxDoublerDetune", 30.0f }, { "fxDoublerTone", 12000.0f } } },
            { "Wide Stack", { { "fxDoublerMix", 60.0f }, { "fxDoublerSpread", 80.0f }, { "fxDoublerDetune", 50.0f }, { "fxDoublerTone", 9000.0f } } },
            { "Lo-Fi Double", { { "fxDoublerMix", 50.0f }, { "fxDoublerSpread", 50.0f }, { "fxDoublerDetune", 80.0f }, { "fxDoublerTone", 4000.0f } } },
        },
    };
    // clang-format on
    return description;
}

void Doubler::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lineSize = juce::jmax (4, (int) (0.08 * sampleRate) + 4 + 1);
    line.assign ((size_t) lineSize, 0.0f);

    // One set for both voices; setTone overwrites it in place from here on.
    toneSet = new juce::dsp::IIR::Coefficients<float> (juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, designFrequency (sampleRate, 1000.0f)));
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
    restartLfos();
}

void Doubler::restartLfos() noexcept
{
    phases[0] = 0.0;
    phases[1] = juce::MathConstants<double>::halfPi;
}

void Doubler::setTone (float frequencyHz) noexcept
{
    if (std::abs (frequencyHz - lastTone) < 1.0f)
        return;

    lastTone = frequencyHz;
    const float cutoff = designFrequency (sampleRate, frequencyHz);
    *toneSet = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, cutoff);
}

void Doubler::process (juce::AudioBuffer<float>& block, const DoublerSettings& fx, double) noexcept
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

    // The two voices run the same arithmetic on different delays, so they go side by side: the
    // rotors, the Lagrange reads and the shared low-pass.
    const PairBiquad tone (toneSet->getRawCoefficients());
    FloatPair z0, z1;
    loadStates (toneState[0], toneState[1], z0, z1);

    Rotor voiceA, voiceB;
    voiceA.setStep (stepA);
    voiceB.setStep (stepB);
    const DoublePair stepCos = DoublePair::of (voiceA.stepCos, voiceB.stepCos);
    const DoublePair stepSin = DoublePair::of (voiceA.stepSin, voiceB.stepSin);
    const DoublePair depths = DoublePair::both ((double) depth);
    const DoublePair centres = DoublePair::of ((double) centreA, (double) centreB);

    const int n = block.getNumSamples();
    for (int start = 0; start < n; start += rotationSpan)
    {
        const int m = juce::jmin (rotationSpan, n - start);

        // The stretch's delays, the rotors taken afresh from the phases at its start.
        float delays[2 * rotationSpan]; // voice A and B of each sample in turn
        voiceA.setPhase (phases[0]);
        voiceB.setPhase (phases[1]);
        DoublePair s = DoublePair::of (voiceA.s, voiceB.s);
        DoublePair c = DoublePair::of (voiceA.c, voiceB.c);
        for (int j = 0; j < m; ++j)
        {
            const FloatPair d = (s * depths + centres).toFloat();
            delays[2 * j] = d.first();
            delays[2 * j + 1] = d.second();
            const DoublePair next = s * stepCos + c * stepSin;
            c = c * stepCos - s * stepSin;
            s = next;
            phases[0] += stepA;
            phases[1] += stepB;
            for (auto& p : phases)
                if (p > twoPi)
                    p -= twoPi;
        }

        int wholes[2 * rotationSpan];
        float fractions[2 * rotationSpan];
        splitDelays<LagrangeTap> (delays, 2 * m, lineSize, wholes, fractions);

        float voicedA[rotationSpan], voicedB[rotationSpan];
        for (int j = 0; j < m; ++j)
        {
            const int i = start + j;
            l[position] = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];

            const LagrangeTap tapA (position, { wholes[2 * j], fractions[2 * j] }, lineSize);
            const LagrangeTap tapB (position, { wholes[2 * j + 1], fractions[2 * j + 1] }, lineSize);
            const FloatPair frac = FloatPair::of (tapA.frac, tapB.frac);
            const FloatPair d1 = frac - FloatPair::both (1.f), d2 = frac - FloatPair::both (2.f), d3 = frac - FloatPair::both (3.f);
            const FloatPair c1 = -d1 * d2 * d3 / FloatPair::both (6.f);
            const FloatPair c2 = d2 * d3 * FloatPair::both (0.5f);
            const FloatPair c3 = -d1 * d3 * FloatPair::both (0.5f);
            const FloatPair c4 = d1 * d2 / FloatPair::both (6.f);
            auto at = [&] (int k) noexcept { return FloatPair::of (l[tapA.index[k]], l[tapB.index[k]]); };
            const FloatPair read = at (0) * c1 + frac * (at (1) * c2 + at (2) * c3 + at (3) * c4);

            const FloatPair voiced = tone.run (read, z0, z1);
            voicedA[j] = voiced.first();
            voicedB[j] = voiced.second();
            position = position == 0 ? lineSize - 1 : position - 1;
        }

        if (right != nullptr)
        {
            for (int j = 0; j < m; ++j)
            {
                left[start + j] += gain * voicedA[j];
                right[start + j] += gain * voicedB[j];
            }
        }
        else
        {
            for (int j = 0; j < m; ++j)
                left[start + j] += gain * (voicedA[j] + voicedB[j]) * 0.5f;
        }
    }

    storeStates (z0, z1, toneState[0], toneState[1]);
}
} // namespace corvane
