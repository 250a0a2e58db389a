#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <optional>
#include <vector>

#include "engine/ChainSettings.h"
#include "engine/VocalChain.h"

namespace corvane
{
// What the host says about its transport for one block; what it does not say stays empty.
struct HostTransport
{
    std::optional<double> bpm;
    bool playing = true;             // hosts that say nothing about it are taken as playing
    std::optional<double> ppq;       // the song position in quarter notes
};

// The one path of an audio block for every plug-in format: the settings gathered again only
// after a value moved, the host's tempo sanitised and published, the chain, the meters.
// A wrapper binds the values it keeps (one atomic per row of the parameter table, in the
// parameters' units), says when one changed, and hands each block with its transport.
class BlockRunner
{
public:
    using Values = std::vector<const std::atomic<float>*>; // index-aligned with parameterTable()

    // The values are read in blocks after a change; they must outlive the runner or the next bind.
    void bind (const Values& rowValues);

    void prepare (double sampleRate, int maximumBlockSize);
    void reset();

    // Any thread, after storing a new value: the next block gathers the settings again.
    void valuesChanged() noexcept { changes.fetch_add (1, std::memory_order_release); }

    // Processes channels 0 and 1 of the buffer in place (the audio thread; no allocation).
    void process (juce::AudioBuffer<float>& buffer, const HostTransport& transport) noexcept;

    // Reads every bound value once into a settings record (tempo left at its default).
    ChainSettings gatherSettings() const noexcept;

    // Peaks since the previous take, which starts the next gathering; peekMeters leaves them.
    MeterReading takeMeters() noexcept { return chain.meters.take(); }
    MeterReading peekMeters() const noexcept { return chain.meters.peek(); }
    ChainMeters& getMeters() noexcept { return chain.meters; }

    // Tempo of the last block (sanitised), the default when the host reports none.
    double getTempo() const noexcept { return tempo.load (std::memory_order_relaxed); }

    // Slices the chain refused as broken so far (see VocalChain::faultLevel).
    int getFaultCount() const noexcept { return chain.getFaultCount(); }

    double getSampleRate() const noexcept { return chain.getSampleRate(); }
    int getPreparedBlockSize() const noexcept { return chain.getPreparedBlockSize(); }

private:
    Values values;
    VocalChain chain;
    // The settings are gathered again only in a block that follows a change: a wrapper stores
    // a value before it counts the change, so a block that sees the count move sees the value.
    std::atomic<juce::uint32> changes { 1 };
    juce::uint32 gatheredChanges = 0;
    ChainSettings settings;
    std::atomic<double> tempo { ChainSettings().bpm };
};
} // namespace corvane
