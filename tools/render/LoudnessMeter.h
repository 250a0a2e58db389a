#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace corvane
{
// Sample peak and integrated loudness (EBU R128, through libebur128 when the build has it).
class LoudnessMeter
{
public:
    LoudnessMeter() = default;
    ~LoudnessMeter();

    void prepare (int numChannels, double sampleRate, int maxBlockSize);
    void add (const juce::AudioBuffer<float>& block, int numSamples);

    float getPeakDb() const noexcept;       // -inf for silence
    double getIntegratedLufs() const;        // -inf for silence, NaN without the library
    static bool isAvailable() noexcept;

private:
    void* state = nullptr;
    std::vector<float> interleaved;
    int channels = 0;
    float peak = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (LoudnessMeter)
};
} // namespace corvane
