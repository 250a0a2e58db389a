#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <tuple>

#include "engine/ChainMeters.h"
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
// The signal as it passes one point of the chain, kept for a later stage.
template <int point>
class SignalCopy
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        buffer.setSize (2, (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize), false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            channels[ch] = buffer.getWritePointer (ch);
    }
    void reset() noexcept {}

    // The buffer is only ever written through its pointers, so it is never marked clear and a
    // plain copy is what copyFrom would do.
    void process (juce::AudioBuffer<float>& block, const ChainSettings&) noexcept
    {
        const size_t bytes = sizeof (float) * (size_t) block.getNumSamples();
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            std::memcpy (channels[ch], block.getReadPointer (ch), bytes);
    }

    const juce::AudioBuffer<float>& get() const noexcept { return buffer; }

private:
    juce::AudioBuffer<float> buffer;
    float* channels[2] {};
};

using DryCopy = SignalCopy<0>;  // after the input gain, for the mix
using SendCopy = SignalCopy<1>; // before the returns: what the delay hears

// Where the chain raises one of its peak meters.
template <std::atomic<float> ChainMeters::*meter>
struct PeakMeter
{
    void prepare (const juce::dsp::ProcessSpec&) noexcept {}
    void reset() noexcept {}
};

struct InputGain : Gain
{
    InputGain() noexcept : Gain (&ChainSettings::input) {}
};

struct OutputGain : Gain
{
    OutputGain() noexcept : Gain (&ChainSettings::output) {}
};

// Where the rack's stereo image effects run (the rack itself holds them).
struct RackStereoImage
{
    void prepare (const juce::dsp::ProcessSpec&) noexcept {}
    void reset() noexcept {}
};

// The DSP engine: owns every stage and runs them in one fixed order per block. Each stage
// decides from the settings whether it acts; the chain itself holds only the order and the
// meters.
class VocalChain
{
public:
    // The stages in the order they run; the rack's inserts run where FxRack stands.
    using Stages = std::tuple<InputGain, PeakMeter<&ChainMeters::inputPeak>, DryCopy, Cuts, Compressor, EqConsole,
                              DeEsser, Saturation, VocalChorus, FxRack, ShortVerb, SendCopy, ReverbSend, DelaySend,
                              RackStereoImage, DryWetMix, OutputGain, PeakMeter<&ChainMeters::outputPeak>>;

    VocalChain();

    // Sizes everything for this rate and block size, then clears all running state. A rate
    // outside the supported range (see isSupportedSampleRate) leaves it passing audio through.
    void prepare (double newSampleRate, int maximumBlockSize);

    // Processes channels 0 and 1 of the buffer in place. Blocks longer than the prepared
    // size run in slices of at most that size, so nothing grows on the audio thread.
    void process (juce::AudioBuffer<float>& buffer, const ChainSettings& settings);

    void reset();

    // Free LFOs (and the sends' tail gates) restart when the transport starts playing from a
    // stop, and synced ones follow the song position: a render from the song's start is the
    // same whatever ran before it.
    void followTransport (const ChainSettings& s, int numSamples) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    // Peaks since the editor last took them. A block the chain refused as broken (see
    // faultLevel) raises both level meters to infinity, so a meter shows the fault.
    ChainMeters meters;

    // No audio reaches this (+120 dBFS): a block holding a larger magnitude, an infinity or a
    // NaN comes from a broken upstream plug-in or uninitialised memory, and would stick in
    // every stage that keeps state. Such a block is output as silence and the stages are cleared;
    // so is a block whose output went out of range.
    static constexpr float faultLevel = 1.0e6f;

    // Slices refused so far (audio thread; for tests and diagnostics).
    int getFaultCount() const noexcept { return faults; }

private:
    // One slice of at most the prepared size, referring to the host's memory.
    void processSlice (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept;

    // One stage of the slice: most need only the block and the settings. False ends the slice.
    template <typename Stage>
    bool step (Stage& stage, juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
    {
        stage.process (block, s);
        return true;
    }
    // The meters check the slice on the way: a broken one is refused there.
    template <std::atomic<float> ChainMeters::*meter>
    bool step (PeakMeter<meter>&, juce::AudioBuffer<float>& block, const ChainSettings&) noexcept
    {
        const float peak = meter == &ChainMeters::outputPeak ? flushTinyAndPeak (block) : peakOf (block);
        if (! (peak <= faultLevel))
        {
            refuseSlice (block);
            return false;
        }
        ChainMeters::raise (meters.*meter, peak);
        if constexpr (meter == &ChainMeters::inputPeak)
            stagesClear = false;
        return true;
    }
    // The copies are taken only for a block whose mix or delay reads them.
    bool step (DryCopy& copy, juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
    {
        if (DryWetMix::blends (s))
            copy.process (block, s);
        return true;
    }
    bool step (SendCopy& copy, juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
    {
        if (DelaySend::runs (s))
            copy.process (block, s);
        return true;
    }
    bool step (Compressor&, juce::AudioBuffer<float>&, const ChainSettings&) noexcept;
    bool step (FxRack&, juce::AudioBuffer<float>&, const ChainSettings&) noexcept;
    bool step (RackStereoImage&, juce::AudioBuffer<float>&, const ChainSettings&) noexcept;
    bool step (DelaySend&, juce::AudioBuffer<float>&, const ChainSettings&) noexcept;
    bool step (DryWetMix&, juce::AudioBuffer<float>&, const ChainSettings&) noexcept;

    // Silences the slice and clears every stage (once, until audio runs through them again).
    void refuseSlice (juce::AudioBuffer<float>& block) noexcept;
    void resetStages();
    // The largest magnitude of the channels; NaN when any sample is one.
    static float peakOf (const juce::AudioBuffer<float>& block) noexcept;
    // The same, in the pass that first sets every sample below 1e-30 in magnitude to 0: a filter
    // state stuck at the bottom of the float range (denormals flushed) would keep silence from
    // ever coming out as exact zeros, and nothing that small is sound.
    static float flushTinyAndPeak (juce::AudioBuffer<float>& block) noexcept;

    double sampleRate = 44100.0;
    int preparedBlockSize = 0;
    bool wasPlaying = false;
    double expectedPpq = std::numeric_limits<double>::quiet_NaN(); // where the song goes on at the next block
    juce::AudioBuffer<float> slice; // refers to the part of the host's block being processed
    float* sliceChannels[2] {};     // what it refers to
    bool stagesClear = true;        // no sample has run through the stages since they were cleared
    int faults = 0;
    Stages stages;
};
} // namespace corvane
