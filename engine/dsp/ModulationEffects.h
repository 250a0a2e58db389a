#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/dsp/LinearRamp.h"

#include <array>
#include <vector>

namespace corvane
{
// The framework's chorus (juce::dsp::Chorus) with its design and arithmetic kept: the same
// sine oscillator and phase, the same smoothers stepped at the same samples, the same
// linearly interpolating delay line maths and the same linear dry/wet mix, so the output is
// the framework's. What differs is the work per sample: the delay line is read and written
// inline instead of through four calls, the sine is called directly, and one or two channels
// are taken as they come (no silent second channel for mono). Also the flanger, with a short
// centre delay.
class ModulationChorus
{
public:
    ModulationChorus();

    void setRate (float newRateHz);
    void setDepth (float newDepth);
    void setCentreDelay (float newDelayMs);
    void setFeedback (float newFeedback);
    void setMix (float newMix);

    // Moves the oscillator to this phase (radians, 0 at a reset), nothing else.
    void setLfoPhase (double radians) noexcept { phase.phase = (float) radians; }

    // Allocates: delay line and work buffers for the prepared rate and block size.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // One or two channels in place; blocks longer than the prepared size run in slices.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    void update() noexcept;
    void processSlice (float* const* channels, int numChannels, int n) noexcept;

    static constexpr float maxDepth = 1.0f, maxCentreDelayMs = 100.0f, oscVolumeMultiplier = 0.5f,
                           maximumDelayModulation = 20.0f;

    // Oscillator
    juce::dsp::Phase<float> phase;
    LinearRamp frequency { 440.0f };
    float oscSampleRate = 48000.0f;

    LinearRamp oscVolume;
    std::array<LinearRamp, 2> feedbackVolume;
    LinearRamp dryVolume, wetVolume;
    std::array<float, 2> lastOutput {};

    // Delay line, written backwards as the framework's: a sample pushed k pushes ago sits at
    // position + k.
    std::array<std::vector<float>, 2> line;
    int lineSize = 4;
    std::array<int, 2> position {};

    std::vector<float> delayTimes;
    juce::AudioBuffer<float> dry;
    int maxBlock = 0;
    double sampleRate = 44100.0;
    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f, centreDelay = 7.0f;
    bool settled = false; // false until the first block after a reset
};

// The framework's phaser (juce::dsp::Phaser) with its design and arithmetic kept: six
// first-order all-passes in the topology-preserving form, their cutoff from the same
// oscillator every fourth sample mapped the same way, feedback and mix as there. The all-pass
// coefficient is worked out once per update for both channels (the framework recomputes the
// tangent for each of the six stages and both channels), and mono needs no silent channel.
class ModulationPhaser
{
public:
    ModulationPhaser();

    void setRate (float newRateHz);
    void setDepth (float newDepth);
    void setCentreFrequency (float newCentreHz);
    void setFeedback (float newFeedback);
    void setMix (float newMix);

    // Moves the oscillator to this phase (radians, 0 at a reset), nothing else.
    void setLfoPhase (double radians) noexcept { phase.phase = (float) radians; }

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    void update() noexcept;
    void processSlice (float* const* channels, int numChannels, int n) noexcept;
    float coefficientFor (float cutoffHz) const noexcept;

    static constexpr int numStages = 6;
    static constexpr int maxUpdateCounter = 4;

    juce::dsp::Phase<float> phase;
    LinearRamp frequency { 440.0f };
    float oscSampleRate = 48000.0f;

    LinearRamp oscVolume;
    std::array<LinearRamp, 2> feedbackVolume;
    LinearRamp dryVolume, wetVolume;
    std::array<float, 2> lastOutput {};
    std::array<std::array<float, numStages>, 2> stageState {};

    float cutoff = 1000.0f; // the all-passes' current cutoff
    std::vector<float> updateFrequencies, updateCoefficients;
    juce::AudioBuffer<float> dry;
    int maxBlock = 0;
    int updateCounter = 0;
    double sampleRate = 44100.0;
    float normCentreFrequency = 0.5f;
    float rate = 1.0f, depth = 0.5f, feedback = 0.0f, mix = 0.5f;
    bool settled = false; // false until the first block after a reset
};
} // namespace corvane
