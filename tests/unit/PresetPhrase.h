#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace corvane::test
{
constexpr double phraseSeconds = 1.2; // then silence, so the tails ring out
constexpr double renderSeconds = 2.0;

// A sung-like phrase: a gliding harmonic tone with vibrato, syllable envelopes and noise bursts
// for sibilants; the right channel is a little quieter and brighter than the left.
inline juce::AudioBuffer<float> presetPhrase (double sampleRate, int numChannels)
{
    const int n = (int) (renderSeconds * sampleRate);
    const int voiced = (int) (phraseSeconds * sampleRate);
    juce::AudioBuffer<float> b (numChannels, n);
    b.clear();
    juce::Random noise (11);
    double phase = 0.0;
    for (int i = 0; i < voiced; ++i)
    {
        const double t = i / sampleRate;
        const double pitch = 180.0 + 60.0 * t + 4.0 * std::sin (juce::MathConstants<double>::twoPi * 5.5 * t);
        phase += juce::MathConstants<double>::twoPi * pitch / sampleRate;
        const double syllable = std::fmod (t, 0.3) / 0.3;
        const double envelope = std::sin (juce::MathConstants<double>::pi * syllable);
        const bool sibilant = syllable > 0.85;
        const float hiss = 2.0f * noise.nextFloat() - 1.0f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            double tone = 0.0;
            for (int h = 1; h <= 6; ++h)
                tone += std::sin (h * phase + 0.3 * ch * h) / (h + (ch == 0 ? 1.0 : 0.5));
            const double x = 0.5 * envelope * tone + (sibilant ? 0.25 * hiss : 0.0);
            b.setSample (ch, i, (float) (x * (ch == 0 ? 1.0 : 0.8)));
        }
    }
    return b;
}

} // namespace corvane::test
