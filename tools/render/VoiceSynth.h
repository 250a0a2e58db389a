#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace corvane
{
// A short sung-vowel phrase made from a glottal pulse train through vowel formants, with
// pitch movement, vibrato, breath noise and a few sibilants: enough of a voice to hear
// what the chain does, made here so that no recording has to be shipped.
class VoiceSynth
{
public:
    static juce::AudioBuffer<float> generate (double sampleRate, double seconds, int numChannels, int seed = 7);
};
} // namespace corvane
