#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace corvane
{
// A transport that is always playing at one tempo, as an offline host reports it.
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    FixedTempoPlayHead (double bpm, double sampleRate);

    // Called by the render loop before each block.
    void setSamplePosition (juce::int64 samples) noexcept { position.store (samples, std::memory_order_relaxed); }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    const double bpm;
    const double sampleRate;
    std::atomic<juce::int64> position { 0 };
};
} // namespace corvane
