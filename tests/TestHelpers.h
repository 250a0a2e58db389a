#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>

#include "engine/ChainSettings.h"

namespace corvane::test
{
inline void fillSine (juce::AudioBuffer<float>& b, double sampleRate, double hz, float amplitude, int startIndex = 0)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (startIndex + i) / sampleRate));
}

inline void fillSquare (juce::AudioBuffer<float>& b, double sampleRate, double hz, float amplitude, int startIndex = 0)
{
    const double period = sampleRate / hz;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, std::fmod (startIndex + i, period) < period * 0.5 ? amplitude : -amplitude);
}

inline void fillImpulse (juce::AudioBuffer<float>& b, float amplitude = 1.0f)
{
    b.clear();
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        b.setSample (ch, 0, amplitude);
}

inline void fillNoise (juce::AudioBuffer<float>& b, float amplitude, int seed = 1)
{
    juce::Random r (seed);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, amplitude * (2.0f * r.nextFloat() - 1.0f));
}

inline float rms (const juce::AudioBuffer<float>& b, int ch, int start, int num)
{
    double sum = 0.0;
    for (int i = start; i < start + num; ++i)
        sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return (float) std::sqrt (sum / juce::jmax (1, num));
}

inline float toDb (float gain)
{
    return 20.0f * std::log10 (juce::jmax (gain, 1.0e-12f));
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

// Runs `process` over a long signal in blocks; `fill` writes block k starting at sample index start.
inline void runBlocks (int numBlocks, int blockSize, int channels,
                       const std::function<void (juce::AudioBuffer<float>&, int start)>& fill,
                       const std::function<void (juce::AudioBuffer<float>&)>& process,
                       const std::function<void (const juce::AudioBuffer<float>&, int blockIndex)>& inspect = {})
{
    juce::AudioBuffer<float> block (channels, blockSize);
    for (int k = 0; k < numBlocks; ++k)
    {
        fill (block, k * blockSize);
        process (block);
        if (inspect)
            inspect (block, k);
    }
}

// A play head that reports a tempo and nothing else.
struct TempoPlayHead : juce::AudioPlayHead
{
    explicit TempoPlayHead (double initialBpm = 120.0) : bpm (initialBpm) {}

    double bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};

// A settings record in which no stage acts: every switch of the chain off, the rack's effects
// off (their default), unity gains, no cuts, fully wet. A test switches on what it examines.
inline ChainSettings bareSettings()
{
    ChainSettings s;
    s.compOn = s.eqOn = s.colorOn = s.revOn = s.dlyOn = false;
    s.deessOn = s.chorusOn = s.satOn = s.shortVerbOn = false;
    return s;
}

// Only the de-esser, at this amount.
inline ChainSettings deEssing (float amount)
{
    auto s = bareSettings();
    s.colorOn = s.deessOn = true;
    s.deess = amount;
    return s;
}
} // namespace corvane::test
