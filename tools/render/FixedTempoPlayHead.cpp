/*
 * Derives each reported value from one atomic sample counter and a constant tempo, so time, beats
 * and bars agree.
 */
#include "tools/render/FixedTempoPlayHead.h"

namespace corvane
{
FixedTempoPlayHead::FixedTempoPlayHead (double tempo, double rate) : bpm (tempo), sampleRate (rate) {}

juce::Optional<juce::AudioPlayHead::PositionInfo> FixedTempoPlayHead::getPosition() const
{
    const auto samples = position.load (std::memory_order_relaxed);
    const double seconds = (double) samples / sampleRate;
    const double beats = seconds * bpm / 60.0;

    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    info.setTimeInSamples (samples);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (beats);
    // A bar is four beats: at 120 bpm and 48000 Hz, sample 120000 is 2.5 s, beat 5, bar start 4,
    // bar count 1.
    info.setPpqPositionOfLastBarStart (std::floor (beats / 4.0) * 4.0);
    info.setBarCount ((juce::int64) std::floor (beats / 4.0));
    info.setIsPlaying (true);
    return info;
}
} // namespace corvane
