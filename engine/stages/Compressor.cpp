#include "engine/stages/Compressor.h"

#include "engine/dsp/Decibels.h"

#include <type_traits>

namespace corvane
{
void Compressor::prepare (const juce::dsp::ProcessSpec& spec)
{
    attack = (float) std::exp (-1.0 / (0.004 * spec.sampleRate));
    release = (float) std::exp (-1.0 / (0.12 * spec.sampleRate));
    reset();
}

void Compressor::reset() noexcept
{
    envelope = 0.0f;
    blockReduction = 0.0f;
}

void Compressor::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    blockReduction = 0.0f;
    if (! (s.compOn && s.comp > 0.5f))
    {
        envelope = 0.0f;
        return;
    }

    const float t = s.comp / 100.0f;
    threshold = -30.0f * t;
    ratio = 1.5f + 4.5f * t;
    makeup = (1.0f - 1.0f / ratio) * 30.0f * t * 0.4f;

    const float slope = 1.0f / ratio - 1.0f;
    const float k = knee;
    const int n = block.getNumSamples();
    auto* left = block.getWritePointer (0);
    auto* right = block.getNumChannels() > 1 ? block.getWritePointer (1) : nullptr;
    float deepest = 0.0f;

    // One loop for each channel count, so the stereo test is not made per sample.
    const auto run = [&] (auto stereo) {
        for (int i = 0; i < n; ++i)
        {
            float x = std::abs (left[i]);
            if constexpr (decltype (stereo)::value)
                x = juce::jmax (x, std::abs (right[i]));
            const float level = x > 0.0f ? juce::jmax (-120.0f, decibelsPerNeper * std::log (x)) : -120.0f;
            const float o = level - threshold;

            float g;
            if (2.0f * o < -k)
                g = 0.0f;
            else if (k >= 2.0f * std::abs (o))
                g = slope * (o + k * 0.5f) * (o + k * 0.5f) / (2.0f * k);
            else
                g = slope * o;

            const float a = envelope > g ? attack : release;
            envelope = (1.0f - a) * g + a * envelope;

            const float e = envelope + makeup;
            const float factor = e <= -100.0f ? 0.0f : std::exp (e * nepersPerDecibel);
            left[i] *= factor;
            if constexpr (decltype (stereo)::value)
                right[i] *= factor;

            deepest = juce::jmax (deepest, -envelope);
        }
    };
    if (right != nullptr)
        run (std::true_type {});
    else
        run (std::false_type {});

    blockReduction = deepest;
}
} // namespace corvane
