#include "engine/FxRack.h"

#include "engine/DesignFrequency.h"
#include "engine/FastTanh.h"
#include "engine/TempoSync.h"

namespace corvane
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The low-frequency oscillators advance by a fixed angle per sample, so their sines come from
// rotating a (sin, cos) pair by that angle instead of a library call per sample. The pair is
// taken afresh from the phase every so many samples, which keeps the rotation's error near
// double precision (around 1e-14), far below what the float results can show.
constexpr int rotationSpan = 64;

struct Rotor
{
    double s = 0.0, c = 1.0;
    double stepCos = 1.0, stepSin = 0.0;

    void setStep (double step) noexcept
    {
        stepCos = std::cos (step);
        stepSin = std::sin (step);
    }

    void setPhase (double phase) noexcept
    {
        s = std::sin (phase);
        c = std::cos (phase);
    }

    void advance() noexcept
    {
        const double next = s * stepCos + c * stepSin;
        c = c * stepCos - s * stepSin;
        s = next;
    }
};

float modulationRate (bool sync, int division, float freeRate, double bpm) noexcept
{
    return sync ? (float) syncedRateHz (bpm, division) : freeRate;
}

float frameworkRate (bool sync, int division, float freeRate, double bpm) noexcept
{
    return juce::jlimit (0.01f, 50.0f, modulationRate (sync, division, freeRate, bpm));
}
} // namespace

void FxRack::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    preparedBlockSize = (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize);

    const juce::dsp::ProcessSpec stereoSpec { sampleRate, (juce::uint32) preparedBlockSize, 2 };

    flanger.prepare (stereoSpec);
    flanger.setCentreDelay (2.0f);
    fxChorus.prepare (stereoSpec);
    phaser.prepare (stereoSpec);

    doublerLine.prepare (stereoSpec);
    doublerLine.setMaximumDelayInSamples ((int) (0.08 * sampleRate) + 4);
    haasLine.prepare (stereoSpec);
    haasLine.setMaximumDelayInSamples ((int) (0.035 * sampleRate) + 4);

    crossover.prepare (stereoSpec);

    silentChannel.setSize (1, preparedBlockSize, false, false, true);

    // One set for both voices; setDoublerTone overwrites it in place from here on.
    juce::dsp::IIR::Coefficients<float>::Ptr tone =
        new juce::dsp::IIR::Coefficients<float> (juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, 1000.0f));
    toneFilters[0].coefficients = tone;
    toneFilters[1].coefficients = tone;

    lastMonoLow = -1.0f;
    lastDoublerTone = -1.0f;
    setDoublerTone (12000.0f);

    reset();
}

void FxRack::reset()
{
    flanger.reset();
    fxChorus.reset();
    phaser.reset();
    doublerLine.reset();
    haasLine.reset();
    crossover.reset();
    for (auto& f : toneFilters)
        f.reset();

    tremoloPhase = 0.0;
    doublerPhases[0] = 0.0;
    doublerPhases[1] = juce::MathConstants<double>::halfPi;
    crushCounter = 0;
    crushHeld[0] = crushHeld[1] = 0.0f;
}

void FxRack::processInserts (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                             const FxSettings& fx, double bpm)
{
    numChannels = juce::jmin (numChannels, buffer.getNumChannels(), 2);
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (numChannels <= 0 || numSamples <= 0 || preparedBlockSize <= 0)
        return;

    const Block block (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);

    if (fx.fxCrushOn)
        processBitcrush (buffer, numChannels, numSamples, fx);
    if (fx.fxChorusOn)
        processFxChorus (block, fx, bpm);
    if (fx.fxFlangerOn)
        processFlanger (block, fx, bpm);
    if (fx.fxPhaserOn)
        processPhaser (block, fx, bpm);
    if (fx.fxTremOn)
        processTremolo (buffer, numChannels, numSamples, fx, bpm);
    if (fx.fxDoublerOn)
        processDoubler (buffer, numChannels, numSamples, fx);
}

template <typename Effect>
void FxRack::processFramework (Effect& effect, Block block) noexcept
{
    const auto total = block.getNumSamples();
    const auto slice = (size_t) preparedBlockSize;

    for (size_t start = 0; start < total; start += slice)
    {
        const auto n = juce::jmin (slice, total - start);

        if (block.getNumChannels() >= 2)
        {
            auto sub = block.getSubBlock (start, n);
            effect.process (juce::dsp::ProcessContextReplacing<float> (sub));
        }
        else
        {
            float* channels[2] = { block.getChannelPointer (0) + start, silentChannel.getWritePointer (0) };
            juce::FloatVectorOperations::clear (channels[1], (int) n);
            Block pair (channels, 2, n);
            effect.process (juce::dsp::ProcessContextReplacing<float> (pair));
        }
    }
}

void FxRack::processFxChorus (Block block, const FxSettings& fx, double bpm) noexcept
{
    fxChorus.setRate (frameworkRate (fx.fxChorusSync, fx.fxChorusDiv, fx.fxChorusRate, bpm));
    fxChorus.setDepth (fx.fxChorusDepth / 100.0f);
    fxChorus.setCentreDelay (juce::jlimit (1.0f, 100.0f, fx.fxChorusDelay));
    fxChorus.setFeedback (fx.fxChorusFeedback / 100.0f);
    fxChorus.setMix (fx.fxChorusMix / 100.0f * 0.5f);
    processFramework (fxChorus, block);
}

void FxRack::processFlanger (Block block, const FxSettings& fx, double bpm) noexcept
{
    flanger.setRate (frameworkRate (fx.fxFlangerSync, fx.fxFlangerDiv, fx.fxFlangerRate, bpm));
    flanger.setDepth (fx.fxFlangerDepth / 100.0f);
    flanger.setFeedback (fx.fxFlangerFeedback / 100.0f);
    flanger.setMix (fx.fxFlangerMix / 100.0f * 0.5f);
    processFramework (flanger, block);
}

void FxRack::processPhaser (Block block, const FxSettings& fx, double bpm) noexcept
{
    phaser.setRate (frameworkRate (fx.fxPhaserSync, fx.fxPhaserDiv, fx.fxPhaserRate, bpm));
    phaser.setDepth (fx.fxPhaserDepth / 100.0f);
    phaser.setFeedback (fx.fxPhaserFeedback / 100.0f);
    phaser.setCentreFrequency (designFrequency (sampleRate, fx.fxPhaserFreq));
    phaser.setMix (fx.fxPhaserMix / 100.0f * 0.5f);
    processFramework (phaser, block);
}

void FxRack::processTremolo (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                             const FxSettings& fx, double bpm) noexcept
{
    const float rate = modulationRate (fx.fxTremSync, fx.fxTremDiv, fx.fxTremRate, bpm);
    const double step = twoPi * rate / sampleRate;
    const float k = fx.fxTremShape / 100.0f * 11.0f + 1.0f;
    const float normaliser = 1.0f / std::tanh (k);
    const double stereoOffset = fx.fxTremStereo * juce::MathConstants<double>::pi / 100.0;
    const float depth = fx.fxTremDepth / 100.0f;

    float* const* data = buffer.getArrayOfWritePointers();
    const double offsetCos = std::cos (stereoOffset);
    const double offsetSin = std::sin (stereoOffset);
    Rotor lfoSine;
    lfoSine.setStep (step);

    for (int i = 0; i < numSamples; ++i)
    {
        if (i % rotationSpan == 0)
            lfoSine.setPhase (tremoloPhase);

        for (int c = 0; c < numChannels; ++c)
        {
            // sin (phase + offset) for the second channel, by the angle-sum identity
            const double sine = c == 1 ? lfoSine.s * offsetCos + lfoSine.c * offsetSin : lfoSine.s;
            const float lfo = tanhOfSample (k * (float) sine) * normaliser;
            const float u = 0.5f * lfo + 0.5f;
            data[c][i] *= 1.0f - depth * u;
        }

        lfoSine.advance();
        tremoloPhase += step;
        if (tremoloPhase > twoPi)
            tremoloPhase -= twoPi;
    }
}

void FxRack::processBitcrush (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                              const FxSettings& fx) noexcept
{
    const float levels = std::pow (2.0f, juce::jlimit (4.0f, 16.0f, fx.fxCrushBits) - 1.0f);
    const int holdLength = juce::jmax (1, juce::roundToInt (fx.fxCrushDownsample));
    const float mix = fx.fxCrushMix / 100.0f;

    float* const* data = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        if (crushCounter == 0)
            for (int c = 0; c < numChannels; ++c)
                crushHeld[c] = std::round (data[c][i] * levels) / levels;

        crushCounter = (crushCounter + 1) % holdLength;

        for (int c = 0; c < numChannels; ++c)
            data[c][i] += (crushHeld[c] - data[c][i]) * mix;
    }
}

void FxRack::setDoublerTone (float frequencyHz) noexcept
{
    if (std::abs (frequencyHz - lastDoublerTone) < 1.0f)
        return;

    lastDoublerTone = frequencyHz;
    const float cutoff = juce::jmin (frequencyHz, (float) (0.45 * sampleRate));
    *toneFilters[0].coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, cutoff);
}

void FxRack::processDoubler (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                             const FxSettings& fx) noexcept
{
    setDoublerTone (fx.fxDoublerTone);

    const float toSamples = 0.001f * (float) sampleRate;
    const float centreA = (fx.fxDoublerSpread / 100.0f * 20.0f + 10.0f) * toSamples;
    const float centreB = (fx.fxDoublerSpread / 100.0f * 24.0f + 14.0f) * toSamples;
    const float depth = (fx.fxDoublerDetune / 100.0f * 2.8f + 0.2f) * toSamples;
    const float gain = fx.fxDoublerMix / 100.0f * 0.7f;
    const double stepA = twoPi * 0.27 / sampleRate;
    const double stepB = twoPi * 0.33 / sampleRate;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    Rotor voiceA, voiceB;
    voiceA.setStep (stepA);
    voiceB.setStep (stepB);

    for (int i = 0; i < numSamples; ++i)
    {
        const float input = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
        doublerLine.pushSample (0, input);
        doublerLine.pushSample (1, input);

        if (i % rotationSpan == 0)
        {
            voiceA.setPhase (doublerPhases[0]);
            voiceB.setPhase (doublerPhases[1]);
        }
        const double sA = voiceA.s;
        const double sB = voiceB.s;
        voiceA.advance();
        voiceB.advance();
        doublerPhases[0] += stepA;
        doublerPhases[1] += stepB;
        for (auto& p : doublerPhases)
            if (p > twoPi)
                p -= twoPi;

        const auto delayA = (float) (sA * depth + centreA);
        const auto delayB = (float) (sB * depth + centreB);
        const float tapA = toneFilters[0].processSample (doublerLine.popSample (0, delayA));
        const float tapB = toneFilters[1].processSample (doublerLine.popSample (1, delayB));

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
}

void FxRack::processWidener (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                             const FxSettings& fx)
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (! fx.fxWidenOn || numChannels < 2 || buffer.getNumChannels() < 2 || numSamples <= 0 || preparedBlockSize <= 0)
        return;

    const float monoLow = fx.fxWidenMonoLow;
    const bool splitLow = monoLow > 21.0f;
    if (splitLow && std::abs (monoLow - lastMonoLow) > 0.5f)
    {
        crossover.setCutoffFrequency (monoLow);
        lastMonoLow = monoLow;
    }

    const float haas = fx.fxWidenHaas * 0.001f * (float) sampleRate;
    const bool haasOn = haas > 0.5f;
    const float width = fx.fxWidenWidth / 100.0f;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    auto delayRight = [&] (float x) noexcept
    {
        if (! haasOn)
            return x;
        haasLine.pushSample (0, x);
        return haasLine.popSample (0, haas);
    };

    for (int i = 0; i < numSamples; ++i)
    {
        if (! splitLow)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            const float side = (left[i] - right[i]) * 0.5f * width;
            const float newRight = delayRight (mid - side);
            left[i] = mid + side;
            right[i] = newRight;
        }
        else
        {
            float lowL, highL, lowR, highR;
            crossover.processSample (0, left[i], lowL, highL);
            crossover.processSample (1, right[i], lowR, highR);
            const float mid = (highL + highR) * 0.5f;
            const float side = (highL - highR) * 0.5f * width;
            const float newRightHigh = delayRight (mid - side);
            const float mono = (lowL + lowR) * 0.5f;
            left[i] = mid + side + mono;
            right[i] = newRightHigh + mono;
        }
    }
}
} // namespace corvane
