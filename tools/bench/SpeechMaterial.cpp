/*
 * Synthesises repeatable test signals by filtering random noise. Both generators write channel 0
 * sample by sample through one Voice, scale it to a fixed peak and then derive the other channels
 * from it. The speech version shapes the noise into syllables and pauses, while the burst holds
 * both levels constant. All random draws come from the Voice's single generator, so the seed fixes
 * the result and an added or reordered draw changes everything after it.
 */
#include "tools/bench/SpeechMaterial.h"

#include <juce_dsp/juce_dsp.h>

namespace corvane::bench
{
namespace
{
struct Voice
{
    // The 6500 Hz high-pass needs a sample rate of at least 13000 Hz to stay within the Nyquist
    // limit.
    Voice (double sampleRate, int seed) : random (seed), rate (sampleRate)
    {
        const float formants[3] = { 550.0f, 1500.0f, 2600.0f };
        const float qs[3] = { 4.0f, 6.0f, 7.0f };
        for (int i = 0; i < 3; ++i)
            formantFilters[i].coefficients = juce::dsp::IIR::Coefficients<float>::makeBandPass (rate, formants[i], qs[i]);
        sibilantFilter.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 6500.0f);
    }

    float noise() { return 2.0f * random.nextFloat() - 1.0f; }

    // One sample of voiced noise plus the sibilant component scaled by `hiss`.
    float next (float voiced, float hiss)
    {
        // The three formants filter the same noise sample, while the sibilant draws its own. Both
        // draws happen even at zero hiss, so the random sequence does not depend on the levels.
        const float n = noise();
        const float v = 1.0f * formantFilters[0].processSample (n) + 0.6f * formantFilters[1].processSample (n)
                        + 0.35f * formantFilters[2].processSample (n);
        const float s = sibilantFilter.processSample (noise());
        return voiced * v + hiss * s;
    }

    juce::Random random;
    double rate;
    juce::dsp::IIR::Filter<float> formantFilters[3];
    juce::dsp::IIR::Filter<float> sibilantFilter;
};

void normalise (juce::AudioBuffer<float>& b, float peak)
{
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        m = juce::jmax (m, b.getMagnitude (ch, 0, b.getNumSamples()));
    // A silent buffer is left alone, which avoids dividing by zero.
    if (m > 0.0f)
        b.applyGain (peak / m);
}

void spreadToChannels (juce::AudioBuffer<float>& b, juce::Random& random)
{
    // Independent noise at -60 dB below the voice keeps the channels from being identical.
    for (int ch = 1; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, b.getSample (0, i) + 0.001f * (2.0f * random.nextFloat() - 1.0f));
}
} // namespace

juce::AudioBuffer<float> SpeechMaterial::generate (double sampleRate, double seconds, int numChannels, int seed)
{
    const int total = juce::jmax (1, (int) std::lround (seconds * sampleRate));
    juce::AudioBuffer<float> out (juce::jmax (1, numChannels), total);
    out.clear();

    Voice voice (sampleRate, seed);
    auto& random = voice.random;
    auto* d = out.getWritePointer (0);

    int pos = 0;
    while (pos < total)
    {
        // A word of two to five syllables, then a pause.
        const int syllables = 2 + random.nextInt (4);
        for (int s = 0; s < syllables && pos < total; ++s)
        {
            // Between 0.12 and 0.25 seconds: 5760 to 12000 samples at 48 kHz.
            const int length = (int) ((0.12 + 0.13 * random.nextDouble()) * sampleRate);
            const float level = 0.5f + 0.5f * random.nextFloat();
            const bool sibilant = random.nextInt (4) == 0;
            for (int i = 0; i < length && pos < total; ++i, ++pos)
            {
                const float phase = (float) i / (float) length;
                // A half sine rises from zero and falls back towards it, so syllables start and
                // end without a click.
                const float envelope = level * std::sin (juce::MathConstants<float>::pi * phase);
                // A sibilant leads the syllable: hiss over its first third.
                const float hiss = sibilant && phase < 0.35f ? 0.8f * std::sin (juce::MathConstants<float>::pi * phase / 0.35f) : 0.0f;
                d[pos] = voice.next (envelope, hiss * level);
            }
        }

        // Between 0.15 and 0.6 seconds. The voice is not run here, so its filters keep their state
        // until the next word.
        const int pause = (int) ((0.15 + 0.45 * random.nextDouble()) * sampleRate);
        for (int i = 0; i < pause && pos < total; ++i, ++pos)
            d[pos] = 0.0f;
    }

    // Scaling has to precede spreading: the other channels copy the finished channel 0, and their
    // added noise keeps its fixed level.
    normalise (out, 0.5f);
    spreadToChannels (out, random);
    return out;
}

juce::AudioBuffer<float> SpeechMaterial::generateBurst (double sampleRate, double seconds, int numChannels, int seed)
{
    const int total = juce::jmax (1, (int) std::lround (seconds * sampleRate));
    juce::AudioBuffer<float> out (juce::jmax (1, numChannels), total);
    out.clear();

    Voice voice (sampleRate, seed);
    auto* d = out.getWritePointer (0);
    for (int i = 0; i < total; ++i)
        d[i] = voice.next (1.0f, 0.3f);

    normalise (out, 0.9f);
    spreadToChannels (out, voice.random);
    return out;
}
} // namespace corvane::bench
