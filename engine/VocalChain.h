#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

#include "engine/ChainSettings.h"
#include "engine/FxRack.h"
#include "engine/stages/Compressor.h"
#include "engine/stages/Cuts.h"
#include "engine/stages/DeEsser.h"
#include "engine/stages/DelaySend.h"
#include "engine/stages/DryWetMix.h"
#include "engine/stages/EqConsole.h"
#include "engine/stages/Gain.h"
#include "engine/stages/ReverbSend.h"
#include "engine/stages/Saturation.h"
#include "engine/stages/ShortVerb.h"
#include "engine/stages/VocalChorus.h"

namespace corvane
{
// The DSP engine: owns every stage and runs them in one fixed order per block. Each stage
// decides from the settings whether it acts; the chain itself holds only the order, the
// three work buffers and the meters.
class VocalChain
{
public:
    VocalChain();

    // Sizes everything for this rate and block size, then clears all running state. A rate
    // outside the supported range (see isSupportedSampleRate) leaves it passing audio through.
    void prepare (double newSampleRate, int maximumBlockSize);

    // Processes channels 0 and 1 of the buffer in place. Blocks longer than the prepared
    // size run in slices of at most that size, so nothing grows on the audio thread.
    void process (juce::AudioBuffer<float>& buffer, const ChainSettings& settings);

    void reset();

    double getSampleRate() const noexcept { return sampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    // Peaks since the editor last took them (exchange with 0). A block the chain refused as
    // broken (see faultLevel) raises both level meters to infinity, so a meter shows the fault.
    std::atomic<float> gainReduction { 0.0f };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

    // No audio reaches this (+120 dBFS): a block holding a larger magnitude, an infinity or a
    // NaN comes from a broken upstream plug-in or uninitialised memory, and would stick in
    // every stage that keeps state. Such a block is output as silence and the stages are cleared;
    // so is a block whose output went out of range.
    static constexpr float faultLevel = 1.0e6f;

    // Slices refused so far (audio thread; for tests and diagnostics).
    int getFaultCount() const noexcept { return faults; }

private:
    // One slice of at most the prepared size: channels 0 to c-1 (x), referring to the host's memory.
    void processSlice (juce::AudioBuffer<float>& block, float* const* x, const ChainSettings& s);
    // Silences the slice and clears every stage (once, until audio runs through them again).
    void refuseSlice (float* const* x, int c, int n) noexcept;
    void resetStages();
    static void raiseMeter (std::atomic<float>& meter, float value) noexcept;
    // The largest magnitude of the channels; NaN when any sample is one.
    static float peakOf (const float* const* x, int c, int n) noexcept;

    double sampleRate = 44100.0;
    int preparedBlockSize = 0;
    juce::AudioBuffer<float> dryBuffer;    // the input after the input gain, for the mix
    juce::AudioBuffer<float> reverbBuffer; // the reverb send's work buffer
    juce::AudioBuffer<float> sendBuffer;   // the signal before the returns, the delay's input
    float* dry[2] {};                      // the channels of dryBuffer and sendBuffer
    float* send[2] {};
    juce::AudioBuffer<float> slice;        // refers to the part of the host's block being processed
    float* sliceChannels[2] {};            // what it refers to
    bool stagesClear = true;               // no sample has run through the stages since they were cleared
    int faults = 0;

    // The stages in the order they run.
    Gain inputGain { &ChainSettings::input };
    Cuts cuts;
    Compressor compressor;
    EqConsole eq;
    DeEsser deEsser;
    Saturation saturation;
    VocalChorus vocalChorus;
    FxRack fxRack; // inserts here, the widener after the sends
    ShortVerb shortVerb;
    ReverbSend reverbSend;
    DelaySend delaySend;
    DryWetMix mix;
    Gain outputGain { &ChainSettings::output };
};
} // namespace corvane
