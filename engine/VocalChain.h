#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

#include "engine/ChainSettings.h"
#include "engine/DeEsser.h"
#include "engine/FastReverb.h"
#include "engine/FxRack.h"
#include "engine/Saturator.h"

namespace corvane
{
// The DSP engine: owns every module and runs them in one fixed order per block.
class VocalChain
{
public:
    VocalChain();

    // Sizes everything for this rate and block size, then clears all running state.
    void prepare (double newSampleRate, int maximumBlockSize);

    // Processes channels 0 and 1 of the buffer in place. Blocks longer than the prepared
    // size run in slices of at most that size, so nothing grows on the audio thread.
    void process (juce::AudioBuffer<float>& buffer, const ChainSettings& settings);

    void reset();

    double getSampleRate() const noexcept { return sampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    // Peaks since the editor last took them (exchange with 0).
    std::atomic<float> gainReduction { 0.0f };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

    // dB to gain, exactly 0 at -100 dB or below.
    static float decibelsToGain (float dB) noexcept;

private:
    void processSlice (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s);
    void processCuts (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s);
    void processCompressor (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s);
    void processMix (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s);
    static void raisePeak (std::atomic<float>& meter, const juce::AudioBuffer<float>& buffer, int c, int n) noexcept;

    //==============================================================================
    // Frame
    double sampleRate = 44100.0;
    int preparedBlockSize = 0;
    juce::dsp::ProcessSpec spec { 44100.0, 1, 2 };
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> reverbBuffer;
    juce::AudioBuffer<float> sendBuffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 1.0f };
    std::array<juce::dsp::IIR::Filter<float>, 4> cutFilters; // low L, low R, high L, high R
    float lastHighCut = -1.0f;
    float lastLowCut = -1.0f;
    float compThreshold = 0.0f;
    float compRatio = 1.5f;
    float compMakeup = 0.0f;
    const float compKnee = 6.0f;
    float compAttack = 0.0f;
    float compRelease = 0.0f;
    float compEnvelope = 0.0f;

    //==============================================================================
    // Tone modules (VocalChainTone.cpp)
    void prepareTone();
    void resetTone();
    void processEq (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s);
    void processDeEss (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s);
    void processSaturation (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s);
    void prepareEq();
    void updateEq (const ChainSettings& s, bool force);

    std::array<std::array<juce::dsp::IIR::Filter<float>, 4>, 2> eqFilters; // [channel][band], bands share a set
    std::array<float, 4> eqGainCache { -999.0f, -999.0f, -999.0f, -999.0f };
    std::array<float, 4> eqFreqCache { -1.0f, -1.0f, -1.0f, -1.0f };
    bool eqConsoleCache = false;
    DeEsser deEsser;
    Saturator saturator;

    //==============================================================================
    // Space: vocal chorus, short verb, reverb send, delay send (VocalChainSpace.cpp)
    void prepareSpace();
    void resetSpace();
    void processVocalChorus (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s);
    void processShortVerb (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s);
    void processReverbSend (juce::AudioBuffer<float>& buffer, const ChainSettings& s, int c, int n);
    void processDelaySend (juce::AudioBuffer<float>& buffer, const ChainSettings& s, int c, int n);
    void setDelayFilters (bool lofi);

    using LinearDelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
    juce::dsp::Chorus<float> vocalChorus;
    FastReverb shortVerbReverb; // the framework's reverb network, without its per-sample overhead
    FastReverb reverb;
    LinearDelayLine preDelayLine;
    LinearDelayLine delayLine;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTime;
    std::array<juce::dsp::IIR::Filter<float>, 4> delayFilters; // low-pass L, R, high-pass L, R
    int delayLofiCache = -1;                                     // -1: no filters built yet
    bool delayStarted = false;
    double wowPhase = 0.0;

    //==============================================================================
    FxRack fxRack;
};
} // namespace corvane
