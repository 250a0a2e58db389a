#include "engine/VocalChain.h"

namespace corvane
{
VocalChain::VocalChain() = default;

void VocalChain::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax (1, maximumBlockSize);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) preparedBlockSize, 2 };

    for (auto* b : { &dryBuffer, &reverbBuffer, &sendBuffer })
        b->setSize (2, preparedBlockSize, false, false, true);

    inputGain.prepare (spec);
    cuts.prepare (spec);
    compressor.prepare (spec);
    eq.prepare (spec);
    deEsser.prepare (spec);
    saturation.prepare (spec);
    vocalChorus.prepare (spec);
    fxRack.prepare (spec);
    shortVerb.prepare (spec);
    reverbSend.prepare (spec);
    delaySend.prepare (spec);
    outputGain.prepare (spec);

    reset();
}

void VocalChain::reset()
{
    inputGain.reset();
    cuts.reset();
    compressor.reset();
    eq.reset();
    deEsser.reset();
    saturation.reset();
    vocalChorus.reset();
    fxRack.reset();
    shortVerb.reset();
    reverbSend.reset();
    delaySend.reset();
    outputGain.reset();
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
        processSlice (slice, settings);
    }
}

void VocalChain::processSlice (juce::AudioBuffer<float>& block, const ChainSettings& s)
{
    const int c = block.getNumChannels();
    const int n = block.getNumSamples();

    inputGain.process (block, s);
    raiseMeter (inputPeak, peakOf (block));

    for (int ch = 0; ch < c; ++ch)
        dryBuffer.copyFrom (ch, 0, block, ch, 0, n);

    cuts.process (block, s);
    compressor.process (block, s);
    raiseMeter (gainReduction, compressor.getBlockReduction());
    eq.process (block, s);
    deEsser.process (block, s);
    saturation.process (block, s);
    vocalChorus.process (block, s);
    fxRack.processInserts (block, c, n, s.fx, s.bpm);
    shortVerb.process (block, s);

    for (int ch = 0; ch < c; ++ch)
        sendBuffer.copyFrom (ch, 0, block, ch, 0, n);

    // Both sends hear the same signal and neither hears the other.
    reverbSend.process (block, reverbBuffer, s);
    delaySend.process (block, sendBuffer, s);
    fxRack.processWidener (block, c, n, s.fx, s.bpm);
    mix.process (block, dryBuffer, s);
    outputGain.process (block, s);
    raiseMeter (outputPeak, peakOf (block));
}

float VocalChain::peakOf (const juce::AudioBuffer<float>& block) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        peak = juce::jmax (peak, block.getMagnitude (ch, 0, block.getNumSamples()));
    return peak;
}

void VocalChain::raiseMeter (std::atomic<float>& meter, float value) noexcept
{
    if (value > meter.load())
        meter.store (value);
}
} // namespace corvane
