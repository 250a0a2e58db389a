#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/dsp/LinearRamp.h"

#include <array>
#include <vector>

namespace corvane
{
// What the chorus and the phaser share, as the framework's two effects do: an oscillator with
// its rate and depth smoothers, per-channel feedback, a linear dry/wet mix with its own
// smoothers, the dry copy, and long blocks run in slices of the prepared size. Effect supplies
// processWet (channels, numChannels, n), which turns the slice into the wet signal.
template <typename Effect>
class ModulationBase
{
public:
    void setRate (float newRateHz) { set (rate, newRateHz); }
    void setDepth (float newDepth) { set (depth, newDepth); }
    void setFeedback (float newFeedback) { set (feedback, newFeedback); }
    void setMix (float newMix) { set (mix, newMix); }

    // Moves the oscillator to this phase (radians, 0 at a reset), nothing else.
    void setLfoPhase (double radians) noexcept { phase.phase = (float) radians; }

    // One or two channels in place; blocks longer than the prepared size run in slices.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

protected:
    // The oscillator steps once every oscillatorStep samples.
    void prepareModulation (const juce::dsp::ProcessSpec& spec, int oscillatorStep);
    void resetModulation() noexcept;
    void update() noexcept;

    // The framework oscillator's block: sin (phase - pi), n values at the oscillator's rate,
    // the phase stepped as the framework's and the sine fastSine's (the library's to the bit
    // but for rare values a unit in the last place apart).
    void runOscillator (float* out, int n) noexcept;

    static constexpr float oscVolumeMultiplier = 0.5f;

    juce::dsp::Phase<float> phase;
    LinearRamp frequency { 440.0f };
    float oscSampleRate = 48000.0f;
    double oscVolumeRate = 48000.0;

    LinearRamp oscVolume;
    std::array<LinearRamp, 2> feedbackVolume;
    LinearRamp dryVolume, wetVolume;
    std::array<float, 2> lastOutput {};

    juce::AudioBuffer<float> dry;
    int maxBlock = 0;
    double sampleRate = 44100.0;
    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f;
    bool settled = false; // false until the first block after a reset

private:
    void set (float& setting, float value) noexcept
    {
        setting = value;
        update();
    }
    void processSlice (float* const* channels, int numChannels, int n) noexcept;
    // The slices, and their AVX2 build (engine/dsp/WideKernels.h).
    void processSlices (float* const* channels, int numChannels, int numSamples) noexcept;
    void processWide (float* const* channels, int numChannels, int numSamples) noexcept;
};

// The framework's chorus (juce::dsp::Chorus) with its design and arithmetic kept: the same
// oscillator phase, the same smoothers stepped at the same samples, the same linearly
// interpolating delay line maths and the same linear dry/wet mix. What differs is the work per
// sample: the sines come from a polynomial four at a time instead of a library call each (the
// library's to the bit nearly everywhere), the delay line is read and written inline
// instead of through four calls, and one or two channels are taken as they come (no silent
// second channel for mono). Also the flanger, with a short centre delay.
class ModulationChorus : public ModulationBase<ModulationChorus>
{
public:
    ModulationChorus();

    void setCentreDelay (float newDelayMs);

    // Allocates: delay line and work buffers for the prepared rate and block size.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

private:
    friend class ModulationBase<ModulationChorus>;
    void processWet (float* const* channels, int numChannels, int n) noexcept;

    static constexpr float maxDepth = 1.0f, maxCentreDelayMs = 100.0f, maximumDelayModulation = 20.0f;

    // Delay line, written backwards as the framework's: a sample pushed k pushes ago sits at
    // position + k.
    std::array<std::vector<float>, 2> line;
    int lineSize = 4;
    std::array<int, 2> position {};

    std::vector<float> delayTimes;
    float centreDelay = 7.0f;
};

// The framework's phaser (juce::dsp::Phaser) with its design and arithmetic kept: six
// first-order all-passes in the topology-preserving form, their cutoff from the same
// oscillator every fourth sample mapped the same way, feedback and mix as there. The all-pass
// coefficient is worked out once per update for both channels (the framework recomputes the
// tangent for each of the six stages and both channels), the cutoffs and coefficients of a
// block's updates four at a time from fastExp and fastSine instead of the library's power and
// tangent, and mono needs no silent channel.
class ModulationPhaser : public ModulationBase<ModulationPhaser>
{
public:
    ModulationPhaser();

    void setCentreFrequency (float newCentreHz);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

private:
    friend class ModulationBase<ModulationPhaser>;
    void processWet (float* const* channels, int numChannels, int n) noexcept;
    float coefficientFor (float cutoffHz) const noexcept;
    void updatesFor (float* freq, float* coefficient, int n, float top) const noexcept;

    static constexpr int numStages = 6;
    static constexpr int maxUpdateCounter = 4;

    std::array<std::array<float, numStages>, 2> stageState {};

    float cutoff = 1000.0f; // the all-passes' current cutoff
    std::vector<float> updateFrequencies, updateCoefficients;
    int updateCounter = 0;
    float normCentreFrequency = 0.5f;
    float radiansPerHz = juce::MathConstants<float>::pi / 44100.0f;
};
} // namespace corvane
