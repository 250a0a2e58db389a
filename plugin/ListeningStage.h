#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

#include "plugin/LoudnessTracker.h"
#include "plugin/SampleFifo.h"

namespace corvane
{
// What runs around the chain for listening, never for the sound itself: the editor's bypass
// (a short crossfade to the input and back), the loudness of the input and the output, and
// MATCH, a slow gain on the processed signal that brings its short-term loudness to the
// input's, so bypass and processed (and A and B) compare at one loudness. The gain is clamped
// to +-12 dB and never lifts a peak above 0 dBFS. With bypass and MATCH off the buffer is not
// touched. Audio thread, apart from prepare; nothing allocates after prepare.
class ListeningStage
{
public:
    static constexpr double matchSeconds = 2.0;   // time constant of the gain
    static constexpr float matchLimitDb = 12.0f;
    static constexpr float silentLufs = -70.0f;   // below this the gain holds
    static constexpr double crossfadeSeconds = 0.01;

    void prepare (double sampleRate, int maximumBlockSize);

    // Before the chain; measures the input's loudness when asked (MATCH needs it). Returns
    // false when the chain need not run: fully bypassed.
    bool before (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool bypass, bool measureInput) noexcept;
    // After the chain: measures, applies MATCH and the bypass crossfade.
    void after (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool match, bool measure) noexcept;

    // Neither bypass nor MATCH acts or is still fading out: with both off and nothing measured,
    // before() and after() would leave the buffer alone, and passThrough() stands for them.
    bool isIdle() const noexcept { return bypassMix == 0.0f && appliedMatchGain == 1.0f && matchDb == 0.0; }
    void passThrough() noexcept
    {
        bypassTarget = false;
        publishedMatchDb.store (0.0f, std::memory_order_relaxed);
    }

    // The gain MATCH applies now, in dB (0 while off).
    float getMatchGainDb() const noexcept { return publishedMatchDb.load (std::memory_order_relaxed); }
    // The output's 100 ms block powers (before MATCH), for the editor's loudness read-outs.
    SampleFifo& getOutputBlocks() noexcept { return outputBlocks; }
    bool isBypassed() const noexcept { return bypassMix >= 1.0f; }

private:
    LoudnessTracker inputLoudness, outputLoudness;
    SampleFifo outputBlocks { 1024 };
    juce::AudioBuffer<float> dry;
    float bypassMix = 0.0f, bypassStep = 1.0f / 441.0f;
    bool dryValid = false, bypassTarget = false;
    double matchDb = 0.0, matchAlpha = 0.05;
    float appliedMatchGain = 1.0f;
    std::atomic<float> publishedMatchDb { 0.0f };
};
} // namespace corvane
