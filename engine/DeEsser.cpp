/*
 * Splits each channel at 5.5 kHz, turns the upper band down when it passes a threshold, and adds
 * the bands together again. Both channels share one gain envelope in decibels, driven by the
 * louder one, so the stereo image does not shift. The envelope and filters carry over between
 * blocks, and prepare must run first to set them up.
 */
#include "engine/DeEsser.h"

#include <cmath>

#include "engine/DesignFrequency.h"

namespace corvane
{
namespace
{
constexpr float crossoverHz = 5500.0f;
constexpr float minimumAmount = 0.5f;
constexpr float floorDb = -120.0f;
constexpr float cutPerDbOver = 0.75f; // 4:1

// 20 log10(x) and 10^(dB / 20) by way of log and exp, which are much cheaper per sample.
constexpr float decibelsPerNeper = 8.6858896380650366f; // 20 / ln 10
constexpr float nepersPerDecibel = 0.1151292546497023f; // ln 10 / 20
} // namespace

void DeEsser::prepare (const juce::dsp::ProcessSpec& spec)
{
    splitter.prepare (spec);
    splitter.setCutoffFrequency (designFrequency (spec.sampleRate, crossoverHz));
    splitter.reset();
    envelope = 0.0f;
    attack = (float) std::exp (-1.0 / (0.001 * spec.sampleRate));
    release = (float) std::exp (-1.0 / (0.06 * spec.sampleRate));
}

void DeEsser::reset()
{
    splitter.reset();
    envelope = 0.0f;
}

void DeEsser::process (juce::AudioBuffer<float>& buffer, int c, int n, float amount) noexcept
{
    if (amount < minimumAmount)
        return;

    // An amount of 50 gives a threshold of -28.5 dB and at most 13 dB of cut; a level of -20.5 dB
    // is then 8 dB over and asks for 6.
    const float threshold = -12.0f - 0.33f * amount;
    const float deepestCut = 6.0f + 0.14f * amount;

    float* channels[2] = { buffer.getWritePointer (0), c > 1 ? buffer.getWritePointer (1) : nullptr };
    float low[2] {}, high[2] {};

    for (int i = 0; i < n; ++i)
    {
        float x = 0.0f;
        for (int k = 0; k < c; ++k)
        {
            splitter.processSample (k, channels[k][i], low[k], high[k]);
            x = juce::jmax (x, std::abs (high[k]));
        }

        const float level = x > 0.0f ? juce::jmax (floorDb, decibelsPerNeper * std::log (x)) : floorDb;
        const float target = juce::jmax (level > threshold ? -(level - threshold) * cutPerDbOver : 0.0f, -deepestCut);

        // Gains are negative, so a target below the envelope means more cut and takes the 1 ms
        // attack; otherwise the 60 ms release applies.
        const float a = envelope > target ? attack : release;
        envelope = (1.0f - a) * target + a * envelope;

        const float factor = envelope <= -100.0f ? 0.0f : std::exp (envelope * nepersPerDecibel);
        for (int k = 0; k < c; ++k)
            channels[k][i] = factor * high[k] + low[k];
    }
}
} // namespace corvane
