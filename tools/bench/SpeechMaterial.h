#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace corvane::bench
{
// Speech-shaped test material: noise through three vowel formants in syllable-length bursts,
// grouped into words with pauses between them and an occasional sibilant, so that the
// compressor and the de-esser work and the reverb and delay tails ring out into the gaps.
class SpeechMaterial
{
public:
    // Peaks land near -6 dBFS. Both channels carry the same voice with a little independent
    // noise, as a close-miked vocal on a stereo track would.
    static juce::AudioBuffer<float> generate (double sampleRate, double seconds, int numChannels, int seed = 11);

    // Continuous loud material (no pauses), peaks near -1 dBFS.
    static juce::AudioBuffer<float> generateBurst (double sampleRate, double seconds, int numChannels, int seed = 5);
};
} // namespace corvane::bench
