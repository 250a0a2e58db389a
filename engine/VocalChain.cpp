#include "engine/VocalChain.h"

#include "engine/DesignFrequency.h"

namespace corvane
{
namespace
{
constexpr float lowCutFloor = 21.0f;       // at or below: the cut is off
constexpr float highCutCeiling = 19900.0f; // at or above: the cut is off
constexpr float lowCutThreshold = 0.01f;   // Hz of movement before a rebuild
constexpr float highCutThreshold = 0.5f;
constexpr float cutQ = 0.707f;

// 20 log10(x) and 10^(dB / 20) through the natural logarithm and exponential, which the C
// library computes several times faster than log10f and powf, to the same float rounding.
constexpr float decibelsPerNeper = 8.6858896380650366f; // 20 / ln 10
constexpr float nepersPerDecibel = 0.1151292546497023f; // ln 10 / 20

// The framework's block loop: state in registers for the block rather than a call per sample.
void runFilter (juce::dsp::IIR::Filter<float>& filter, float* data, int n) noexcept
{
    float* channels[] = { data };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
}
} // namespace

VocalChain::VocalChain() = default;

float VocalChain::decibelsToGain (float dB) noexcept
{
    return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB * 0.05f);
}

void VocalChain::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax (1, maximumBlockSize);
    spec = { sampleRate, (juce::uint32) preparedBlockSize, 2 };

    for (auto* b : { &dryBuffer, &reverbBuffer, &sendBuffer })
        b->setSize (2, preparedBlockSize, false, false, true);

    const auto rampSteps = (int) std::floor (0.05 * sampleRate);
    for (auto* g : { &inputGain, &outputGain })
    {
        g->reset (rampSteps);
        g->setCurrentAndTargetValue (1.0f);
    }

    compAttack = (float) std::exp (-1.0 / (0.004 * sampleRate));
    compRelease = (float) std::exp (-1.0 / (0.12 * sampleRate));
    compEnvelope = 0.0f;

    prepareTone();
    prepareSpace();
    fxRack.prepare (spec);

    lastLowCut = -1.0f;
    auto lowCoefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 20.0f);
    cutFilters[0].coefficients = lowCoefficients;
    cutFilters[1].coefficients = lowCoefficients;
    lastHighCut = -1.0f;
    auto highCoefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, designFrequency (sampleRate, 20000.0f));
    cutFilters[2].coefficients = highCoefficients;
    cutFilters[3].coefficients = highCoefficients;

    prepareEq();

    reset();
}

void VocalChain::reset()
{
    compEnvelope = 0.0f;
    resetTone();
    resetSpace();
    fxRack.reset();
    for (auto& f : cutFilters)
        f.reset();
}

void VocalChain::process (juce::AudioBuffer<float>& buffer, const ChainSettings& settings)
{
    juce::ScopedNoDenormals noDenormals;

    const int c = juce::jmin (buffer.getNumChannels(), 2);
    const int total = buffer.getNumSamples();
    if (c <= 0 || total <= 0 || preparedBlockSize <= 0)
        return;

    for (int start = 0; start < total; start += preparedBlockSize)
    {
        const int n = juce::jmin (preparedBlockSize, total - start);
        float* channels[2] = { buffer.getWritePointer (0, start), c > 1 ? buffer.getWritePointer (1, start) : nullptr };
        juce::AudioBuffer<float> slice (channels, c, n); // refers to the host's memory, no allocation
        processSlice (slice, c, n, settings);
    }
}

void VocalChain::processSlice (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s)
{
    inputGain.setTargetValue (decibelsToGain (s.input));
    inputGain.applyGain (buffer, n);

    raisePeak (inputPeak, buffer, c, n);

    for (int ch = 0; ch < c; ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, n);

    processCuts (buffer, c, n, s);
    processCompressor (buffer, c, n, s);

    if (s.eqOn)
        processEq (buffer, c, n, s);

    if (s.colorOn)
    {
        if (s.deessOn)
            processDeEss (buffer, c, n, s);
        if (s.satOn)
            processSaturation (buffer, c, n, s);
    }

    if (s.colorOn && s.chorusOn && s.chorus > 0.5f)
        processVocalChorus (buffer, c, n, s);

    fxRack.processInserts (buffer, c, n, s.fx, s.bpm);

    if (s.colorOn && s.shortVerbOn && s.shortVerb > 0.5f)
        processShortVerb (buffer, c, n, s);

    for (int ch = 0; ch < c; ++ch)
        sendBuffer.copyFrom (ch, 0, buffer, ch, 0, n);

    if (s.revOn && s.revReturn > 0.01f)
        processReverbSend (buffer, s, c, n);

    if (s.dlyOn && s.dlyReturn > 0.01f)
        processDelaySend (buffer, s, c, n);

    fxRack.processWidener (buffer, c, n, s.fx);

    processMix (buffer, c, n, s);

    outputGain.setTargetValue (decibelsToGain (s.output));
    outputGain.applyGain (buffer, n);

    raisePeak (outputPeak, buffer, c, n);
}

void VocalChain::raisePeak (std::atomic<float>& meter, const juce::AudioBuffer<float>& buffer, int c, int n) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < c; ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, n));
    if (peak > meter.load())
        meter.store (peak);
}

void VocalChain::processCuts (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s)
{
    if (s.lowCut > lowCutFloor)
    {
        if (std::abs (s.lowCut - lastLowCut) > lowCutThreshold)
        {
            // Written into the set both channels share, so nothing is allocated here.
            *cutFilters[0].coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (sampleRate, s.lowCut, cutQ);
            if (cutFilters[1].coefficients != cutFilters[0].coefficients)
                cutFilters[1].coefficients = cutFilters[0].coefficients;
            lastLowCut = s.lowCut;
        }
        for (int ch = 0; ch < c; ++ch)
            runFilter (cutFilters[(size_t) ch], buffer.getWritePointer (ch), n);
    }

    if (s.highCut < highCutCeiling)
    {
        if (std::abs (s.highCut - lastHighCut) > highCutThreshold)
        {
            *cutFilters[2].coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (
                sampleRate, designFrequency (sampleRate, s.highCut), cutQ);
            if (cutFilters[3].coefficients != cutFilters[2].coefficients)
                cutFilters[3].coefficients = cutFilters[2].coefficients;
            lastHighCut = s.highCut;
        }
        for (int ch = 0; ch < c; ++ch)
            runFilter (cutFilters[2 + (size_t) ch], buffer.getWritePointer (ch), n);
    }
}

void VocalChain::processCompressor (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s)
{
    if (! (s.compOn && s.comp > 0.5f))
    {
        compEnvelope = 0.0f;
        return;
    }

    const float t = s.comp / 100.0f;
    compThreshold = -30.0f * t;
    compRatio = 1.5f + 4.5f * t;
    compMakeup = (1.0f - 1.0f / compRatio) * 30.0f * t * 0.4f;

    const float slope = 1.0f / compRatio - 1.0f;
    const float k = compKnee;
    auto* left = buffer.getWritePointer (0);
    auto* right = c > 1 ? buffer.getWritePointer (1) : nullptr;
    float deepest = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float x = right != nullptr ? juce::jmax (std::abs (left[i]), std::abs (right[i])) : std::abs (left[i]);
        const float level = x > 0.0f ? juce::jmax (-120.0f, decibelsPerNeper * std::log (x)) : -120.0f;
        const float o = level - compThreshold;

        float g;
        if (2.0f * o < -k)
            g = 0.0f;
        else if (k >= 2.0f * std::abs (o))
            g = slope * (o + k * 0.5f) * (o + k * 0.5f) / (2.0f * k);
        else
            g = slope * o;

        const float a = compEnvelope > g ? compAttack : compRelease;
        compEnvelope = (1.0f - a) * g + a * compEnvelope;

        const float e = compEnvelope + compMakeup;
        const float factor = e <= -100.0f ? 0.0f : std::exp (e * nepersPerDecibel);
        left[i] *= factor;
        if (right != nullptr)
            right[i] *= factor;

        deepest = juce::jmax (deepest, -compEnvelope);
    }

    if (deepest > gainReduction.load())
        gainReduction.store (deepest);
}

void VocalChain::processMix (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s)
{
    if (s.mix >= 99.9f)
        return;

    const float w = s.mix / 100.0f;
    for (int ch = 0; ch < c; ++ch)
    {
        if (w <= 0.0f)
            buffer.clear (ch, 0, n);
        else if (w < 1.0f)
            buffer.applyGain (ch, 0, n, w);

        if (1.0f - w > 0.0f)
            buffer.addFrom (ch, 0, dryBuffer, ch, 0, n, 1.0f - w);
    }
}
} // namespace corvane
