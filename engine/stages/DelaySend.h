#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

#include "engine/ChainSettings.h"
#include "engine/dsp/LinearRamp.h"

namespace corvane
{
// The tempo-synced delay as a send: feedback through a band-pass, optionally ping-pong, and
// a lo-fi mode with narrower filters, a soft clip and a slow wobble of the time. Runs when
// switched on with a return above 0.01.
class DelaySend
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void restartLfo() noexcept { wowPhase = 0.0; }
    // The tail gate as a new instance has it (an asleep delay is already clear).
    void restartGate() noexcept { quietFor = 0; asleep = false; }

    // Whether a block with these settings runs the delay (and reads the send).
    static bool runs (const ChainSettings& s) noexcept { return s.dlyOn && s.dlyReturn > 0.01f; }

    // Reads its input from `send` (the chain's copy taken before the returns) and adds its
    // return into the block.
    void process (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& send, const ChainSettings& s) noexcept;

private:
    void setFilters (bool lofi) noexcept;
    // The largest sample still to be read from the lines: those pushed 1 to `reach` pushes ago.
    float pendingPeak (int reach) const noexcept;

    double sampleRate = 44100.0;

    // The framework's linearly interpolating delay line, read and written inline with its
    // arithmetic: written backwards, so a sample pushed k samples ago sits at position + k.
    std::array<std::vector<float>, 2> line;
    int lineSize = 4;
    int position = 0;

    LinearRamp delayTime;

    // The feedback's low-pass and high-pass, the framework filter's per-sample arithmetic
    // inline; one design each, shared by both channels.
    juce::dsp::IIR::Coefficients<float>::Ptr lowPass, highPass;
    std::array<std::array<float, 2>, 4> filterState {}; // low-pass L, R, high-pass L, R
    int lofiCache = -1;                                 // -1: no filters built yet
    bool started = false;
    double wowPhase = 0.0;

    // With the send silent, the echoes end in exact zeros: once everything still in the lines
    // would return below -120 dBFS, they are cleared and the delay rests until sound comes.
    int quietFor = 0, gateWindow = 4800;
    bool asleep = false;
};
} // namespace corvane
