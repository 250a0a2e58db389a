// The faster forms of the modules against straightforward references on fixed inputs. Each
// reference is the plain per-sample formulation kept here, so the product can be restructured
// for speed while these pin the sound. Errors are measured against the reference's peak
// (the largest absolute sample of the whole run), so a tolerance of 1e-5 means "within
// float rounding of a normalised signal".

#include <gtest/gtest.h>

#include "engine/FastReverb.h"
#include "tests/TestHelpers.h"

namespace corvane::test
{
namespace
{
// Noise bursts with a decaying envelope and silent pauses, different on the two channels.
juce::AudioBuffer<float> burstMaterial (double sampleRate, int numChannels, double seconds, int seed = 7)
{
    const int n = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> b (numChannels, n);
    juce::Random r (seed);
    const int period = (int) (0.3 * sampleRate);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const int phase = i % period;
            const float env = phase < period / 2 ? 0.8f * std::exp (-6.0f * (float) phase / (float) period) : 0.0f;
            b.setSample (ch, i, env * (2.0f * r.nextFloat() - 1.0f) * (ch == 0 ? 1.0f : 0.7f));
        }
    return b;
}

// Largest difference over the reference's peak.
double normalisedError (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& result)
{
    double peak = 0.0, worst = 0.0;
    for (int ch = 0; ch < reference.getNumChannels(); ++ch)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            peak = std::max (peak, (double) std::abs (reference.getSample (ch, i)));
            worst = std::max (worst, (double) std::abs (reference.getSample (ch, i) - result.getSample (ch, i)));
        }
    return peak > 0.0 ? worst / peak : worst;
}

// Runs a processing function over the buffer in blocks of varying size (the sizes cycle), as
// a host with an irregular buffer would.
void inBlocks (juce::AudioBuffer<float>& b, const std::vector<int>& sizes, const std::function<void (float* const*, int, int)>& f)
{
    size_t next = 0;
    for (int start = 0; start < b.getNumSamples();)
    {
        const int n = juce::jmin (sizes[next++ % sizes.size()], b.getNumSamples() - start);
        float* channels[2] = { b.getWritePointer (0, start), b.getNumChannels() > 1 ? b.getWritePointer (1, start) : nullptr };
        f (channels, b.getNumChannels(), n);
        start += n;
    }
}

struct RateAndChannels
{
    double sampleRate;
    int numChannels;
};

const RateAndChannels rateCases[] = { { 44100.0, 1 }, { 44100.0, 2 }, { 96000.0, 1 }, { 96000.0, 2 } };

//==============================================================================
// Reverb: the framework's network against ours, with settings held and with settings gliding.
// The arithmetic is the same sample for sample, so the tolerance is 1e-6, far below rounding
// of the output itself (identical builds give identical output).
TEST (PerformanceEquivalence, FastReverbMatchesTheFrameworkReverb)
{
    juce::Reverb::Parameters shortRoom;
    shortRoom.roomSize = 0.35f;
    shortRoom.damping = 0.5f;
    shortRoom.wetLevel = 0.2f;
    shortRoom.dryLevel = 0.5f;
    shortRoom.width = 1.0f;

    juce::Reverb::Parameters hall;
    hall.roomSize = 0.72f;
    hall.damping = 0.35f;
    hall.wetLevel = 1.0f / 3.0f;
    hall.dryLevel = 0.0f;
    hall.width = 0.6f;

    juce::Reverb::Parameters frozen = hall;
    frozen.freezeMode = 1.0f;

    const std::vector<int> blockSizes { 512, 37, 1, 128, 700, 64 };

    for (const auto& rc : rateCases)
        for (const auto* params : { &shortRoom, &hall })
        {
            SCOPED_TRACE (juce::String (rc.sampleRate) + " Hz, " + juce::String (rc.numChannels) + " channel(s), room "
                          + juce::String (params->roomSize));
            const juce::dsp::ProcessSpec spec { rc.sampleRate, 700, 2 };
            juce::dsp::Reverb reference;
            FastReverb fast;
            reference.setParameters (*params);
            fast.setParameters (*params);
            reference.prepare (spec);
            fast.prepare (spec);

            auto input = burstMaterial (rc.sampleRate, rc.numChannels, 1.5);
            auto expected = input;
            auto result = input;

            // A third of the way in the room changes (the gains glide), later freeze switches on
            // and off again, both at the same block in the two runs.
            auto run = [&] (auto& reverb, juce::AudioBuffer<float>& b)
            {
                int blockIndex = 0;
                inBlocks (b, blockSizes, [&] (float* const* d, int c, int n)
                {
                    if (blockIndex == 40)
                        reverb.setParameters (params == &hall ? shortRoom : hall);
                    if (blockIndex == 80)
                        reverb.setParameters (frozen);
                    if (blockIndex == 90)
                        reverb.setParameters (*params);
                    ++blockIndex;
                    juce::dsp::AudioBlock<float> block (d, (size_t) c, (size_t) n);
                    reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
                });
            };

            run (reference, expected);
            run (fast, result);
            EXPECT_LE (normalisedError (expected, result), 1.0e-6);

            // reset clears the tails of both alike.
            reference.reset();
            fast.reset();
            auto again = input, againExpected = input;
            run (reference, againExpected);
            run (fast, again);
            EXPECT_LE (normalisedError (againExpected, again), 1.0e-6);
        }
}

} // namespace
} // namespace corvane::test
