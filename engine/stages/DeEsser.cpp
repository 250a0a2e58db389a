#include "engine/stages/DeEsser.h"

#include <cmath>

#include "engine/Decibels.h"
#include "engine/DesignFrequency.h"

namespace corvane
{
namespace
{
constexpr float crossoverHz = 5500.0f;
constexpr float minimumAmount = 0.5f;
constexpr float floorDb = -120.0f;
constexpr float cutPerDbOver = 0.75f; // 4:1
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

void DeEsser::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    const float amount = s.deess;
    if (! (s.colorOn && s.deessOn) || amount < minimumAmount)
        return;

    const int c = block.getNumChannels();
    const int n = block.getNumSamples();
    const float threshold = -12.0f - 0.33f * amount;
    const float deepestCut = 6.0f + 0.14f * amount;

    float* channels[2] = { block.getWritePointer (0), c > 1 ? block.getWritePointer (1) : nullptr };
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

        const float a = envelope > target ? attack : release;
        envelope = (1.0f - a) * target + a * envelope;

        const float factor = envelope <= -100.0f ? 0.0f : std::exp (envelope * nepersPerDecibel);
        for (int k = 0; k < c; ++k)
            channels[k][i] = factor * high[k] + low[k];
    }
}
} // namespace corvane
