#include "engine/stages/DeEsser.h"

#include <cmath>

#include "engine/dsp/Decibels.h"
#include "engine/dsp/DesignFrequency.h"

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
    splitter.prepare (spec.sampleRate);
    splitter.setCutoffFrequency (designFrequency (spec.sampleRate, crossoverHz));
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

    float* left = block.getWritePointer (0);
    float* right = c > 1 ? block.getWritePointer (1) : nullptr;

    // In stretches: both bands of a stretch at once (the crossover inline, both channels side
    // by side), then level, envelope and gain sample by sample with the library's log and exp.
    // Those stay: the level feeds the envelope's float recursion, which would carry a change
    // in the last place a long way.
    constexpr int stretch = 64;
    float lowL[stretch], highL[stretch], lowR[stretch], highR[stretch], work[stretch];
    for (int start = 0; start < n; start += stretch)
    {
        const int m = juce::jmin (stretch, n - start);
        float* l = left + start;
        float* r = right != nullptr ? right + start : nullptr;
        splitter.process (l, r, lowL, highL, lowR, highR, m);
        for (int i = 0; i < m; ++i)
        {
            const float x = r != nullptr ? juce::jmax (std::abs (highL[i]), std::abs (highR[i])) : std::abs (highL[i]);
            const float level = x > 0.0f ? juce::jmax (floorDb, decibelsPerNeper * std::log (x)) : floorDb;
            const float target = juce::jmax (level > threshold ? -(level - threshold) * cutPerDbOver : 0.0f, -deepestCut);
            const float a = envelope > target ? attack : release;
            envelope = (1.0f - a) * target + a * envelope;
            work[i] = envelope <= -100.0f ? 0.0f : std::exp (envelope * nepersPerDecibel);
        }

        for (int i = 0; i < m; ++i)
            l[i] = work[i] * highL[i] + lowL[i];
        if (r != nullptr)
            for (int i = 0; i < m; ++i)
                r[i] = work[i] * highR[i] + lowR[i];
    }
    splitter.snapToZero();
}
} // namespace corvane
