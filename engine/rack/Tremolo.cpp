/*
 * Multiplies each channel by a gain that swings between 1 and 1 minus the depth, following a sine
 * pushed through a tanh shaper. process picks one of two builds of the same kernel, and both work
 * from the same stored phase. That phase is read at the start of a block and written back at the
 * end, so the swing runs on unbroken across block boundaries. While the effect is off the phase
 * stands still.
 */
#include "engine/rack/Tremolo.h"

#include "engine/dsp/WideKernels.h"

#include "engine/EngineConstants.h"
#include "engine/dsp/FastMath.h"
#include "engine/rack/Modulation.h"

namespace corvane
{
// In these presets a synced entry gives a division and no rate, and the free-running Helicopter
// gives a rate and no division.
const CardDescription& Tremolo::card()
{
    // clang-format off
    static const CardDescription description {
        "TREMOLO", CardArt::tremoloWave, CardAccent::cyan, "fxTremOn", "fxTremSync", "fxTremRate", "fxTremDiv",
        { { "fxTremRate", "RATE" }, { "fxTremDiv", "DIV" }, { "fxTremDepth", "DEPTH" },
            { "fxTremShape", "SHAPE" }, { "fxTremStereo", "STEREO" } },
        {
            { "Slow Pulse", { { "fxTremSync", 1.0f }, { "fxTremDiv", 2.0f }, { "fxTremDepth", 40.0f }, { "fxTremShape", 0.0f }, { "fxTremStereo", 0.0f } } },
            { "Helicopter", { { "fxTremRate", 12.0f }, { "fxTremDepth", 90.0f }, { "fxTremShape", 60.0f }, { "fxTremStereo", 0.0f } } },
            { "Trance Gate", { { "fxTremSync", 1.0f }, { "fxTremDiv", 8.0f }, { "fxTremDepth", 100.0f }, { "fxTremShape", 100.0f }, { "fxTremStereo", 0.0f } } },
            { "Auto Pan", { { "fxTremSync", 1.0f }, { "fxTremDiv", 2.0f }, { "fxTremDepth", 70.0f }, { "fxTremShape", 20.0f }, { "fxTremStereo", 100.0f } } },
            { "Half-Time Wobble", { { "fxTremSync", 1.0f }, { "fxTremDiv", 1.0f }, { "fxTremDepth", 60.0f }, { "fxTremShape", 30.0f }, { "fxTremStereo", 40.0f } } },
        },
    };
    // clang-format on
    return description;
}

void Tremolo::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

void Tremolo::reset() noexcept
{
    phase = 0.0;
}

void Tremolo::process (juce::AudioBuffer<float>& block, const TremoloSettings& fx, double bpm) noexcept
{
    if (wideKernels())
        processWide (block, fx, bpm);
    else
        processWith (block, fx, bpm);
}

CORVANE_WIDE_BUILD void Tremolo::processWide (juce::AudioBuffer<float>& block, const TremoloSettings& fx, double bpm) noexcept
{
    processWith (block, fx, bpm);
}

void Tremolo::processWith (juce::AudioBuffer<float>& block, const TremoloSettings& fx, double bpm) noexcept
{
    if (! isOn (fx))
        return;

    const float rate = modulationRate (fx.fxTremSync, fx.fxTremDiv, fx.fxTremRate, bpm);
    // Radians per sample: 5 Hz at 48 kHz gives about 0.00065, or 9600 samples to a cycle.
    const double step = twoPi * rate / sampleRate;
    const float k = tremoloSteepness (fx.fxTremShape);
    // tanh (k) is what the shaper gives at the sine's peak, so dividing by it brings the peaks
    // back to 1 and -1 whatever the shape. This needs a k other than zero.
    const float normaliser = 1.0f / std::tanh (k);
    // 100% becomes pi, which puts the second channel in opposition to the first; 50% gives a
    // quarter cycle.
    const double stereoOffset = fx.fxTremStereo * juce::MathConstants<double>::pi / 100.0;
    const float depth = fx.fxTremDepth / 100.0f;
    const int numChannels = block.getNumChannels();

    float* const* data = block.getArrayOfWritePointers();
    const double offsetCos = std::cos (stereoOffset);
    const double offsetSin = std::sin (stereoOffset);
    Rotor lfoSine;
    lfoSine.setStep (step);

    // A stretch at a time in three passes, so that no register has to live across the library
    // calls: the shaper's arguments from the rotor, the shaper, then the gains applied.
    const int n = block.getNumSamples();
    double p = phase;
    for (int start = 0; start < n; start += rotationSpan)
    {
        const int m = juce::jmin (rotationSpan, n - start);
        float shaped[2][rotationSpan];
        // The running phase p is the reference and the rotor only follows it, so starting each
        // stretch from p stops rounding errors from building up.
        lfoSine.setPhase (p);
        for (int j = 0; j < m; ++j)
        {
            shaped[0][j] = k * (float) lfoSine.s;
            // sin (phase + offset) for the second channel, by the angle-sum identity
            if (numChannels > 1)
                shaped[1][j] = k * (float) (lfoSine.s * offsetCos + lfoSine.c * offsetSin);
            lfoSine.advance();
            p += step;
            // One subtraction is enough because a step is far smaller than a full turn.
            if (p > twoPi)
                p -= twoPi;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            const float* shape = shaped[c == 1 ? 1 : 0]; // any further channel follows the first
            float lfos[rotationSpan];
            tanhBlock (shape, lfos, m, 1.0f, 1.0f);
            float* x = data[c] + start;
            for (int j = 0; j < m; ++j)
            {
                const float lfo = lfos[j] * normaliser;
                // Moves the LFO from the range -1 to 1 into 0 to 1, so the gain below never
                // exceeds 1. At 50% depth an LFO of 1 gives a gain of 0.5, 0 gives 0.75 and -1
                // gives 1.
                const float u = 0.5f * lfo + 0.5f;
                x[j] *= 1.0f - depth * u;
            }
        }
    }
    phase = p;
}
} // namespace corvane
