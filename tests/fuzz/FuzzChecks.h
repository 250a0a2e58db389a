#pragma once

// The checks each fuzz harness runs on one input. The normal test suite replays the seed
// corpora through the same functions, so a saved crash input becomes a regression test.
// Every check returns an empty string when the invariants hold, else what broke.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "plugin/CorvaneProcessor.h"
#include "presets/PresetFiles.h"

namespace corvane::fuzz
{
// One prepared processor shared by all inputs of a run. Each check starts from the whole
// tree the processor had when new (carried unknown children and all), so that every input
// behaves as it would first in a run and any finding replays on its own as a seed.
struct FuzzTarget
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    FuzzTarget() : freshState (processor.getValueTreeState().copyState())
    {
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void startFresh()
    {
        processor.getValueTreeState().replaceState (freshState.createCopy());
        processor.reset();
        resetParameterHookForTests();
    }

    CorvaneProcessor processor;
    const juce::ValueTree freshState;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

// Raw parameter values in host order.
inline std::vector<float> snapshotValues (CorvaneProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));
    return values;
}

// Every parameter finite and inside its range, in the tree's raw values as the audio thread
// reads them and in the host's normalised view; then two loud blocks come out finite.
inline juce::String checkInvariants (FuzzTarget& target)
{
    auto& p = target.processor;
    auto& state = p.getValueTreeState();

    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        const auto normalised = ranged->getValue();
        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            return ranged->getParameterID() + ": normalised value " + juce::String (normalised);

        if (auto* raw = state.getRawParameterValue (ranged->getParameterID()))
        {
            const auto v = raw->load();
            if (! std::isfinite (v) || v < range.start || v > range.end)
                return ranged->getParameterID() + ": value " + juce::String (v) + " outside "
                       + juce::String (range.start) + " to " + juce::String (range.end);
        }
    }

    juce::Random noise (7);
    for (int block = 0; block < 2; ++block)
    {
        for (int ch = 0; ch < target.buffer.getNumChannels(); ++ch)
            for (int i = 0; i < target.buffer.getNumSamples(); ++i)
                target.buffer.setSample (ch, i, 0.9f * (2.0f * noise.nextFloat() - 1.0f));

        p.processBlock (target.buffer, target.midi);

        for (int ch = 0; ch < target.buffer.getNumChannels(); ++ch)
            for (int i = 0; i < target.buffer.getNumSamples(); ++i)
                if (! std::isfinite (target.buffer.getSample (ch, i)))
                    return "sample " + juce::String (i) + " of channel " + juce::String (ch) + " is not finite";
    }
    return {};
}

// The first parameter whose values differ by more than text rounding, or -1.
inline int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        if (std::abs (a[i] - b[i]) > 1.0e-4f * juce::jmax (1.0f, std::abs (a[i])))
            return (int) i;
    return a.size() == b.size() ? -1 : (int) juce::jmin (a.size(), b.size());
}

inline juce::String checkUnchanged (FuzzTarget& target, const std::vector<float>& before, const juce::String& nameBefore)
{
    if (snapshotValues (target.processor) != before)
        return "a refused input changed parameters";
    if (target.processor.getPresetManager().getCurrentPresetName() != nameBefore)
        return "a refused input changed the preset name";
    return {};
}

// The state block a host hands back, as arbitrary bytes. A block without a usable header
// must change nothing, and whatever was restored must save into a block that loads again.
inline juce::String checkStateBytes (FuzzTarget& target, const void* data, size_t size)
{
    target.startFresh();
    auto& p = target.processor;
    const auto before = snapshotValues (p);
    const auto nameBefore = p.getPresetManager().getCurrentPresetName();

    const int sizeInBytes = (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max());
    p.setStateInformation (data, sizeInBytes);

    const auto* bytes = static_cast<const char*> (data);
    const bool usableHeader = sizeInBytes > 8 && std::memcmp (bytes, "VC2!", 4) == 0
                              && (int) juce::ByteOrder::littleEndianInt (bytes + 4) > 0;
    if (! usableHeader)
        if (auto fault = checkUnchanged (target, before, nameBefore); fault.isNotEmpty())
            return fault;

    if (auto fault = checkInvariants (target); fault.isNotEmpty())
        return fault;

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto restored = snapshotValues (p);
    p.getPresetManager().loadPreset ("Init");
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto reloaded = snapshotValues (p);
    if (const int i = firstDifference (restored, reloaded); i >= 0)
        return "the state saved after this input restores " + p.getParameters()[i]->getName (100) + " as "
               + juce::String (reloaded[(size_t) i]) + ", not " + juce::String (restored[(size_t) i]);

    // Carried entries must survive any number of saves unchanged.
    juce::MemoryBlock savedAgain;
    p.getStateInformation (savedAgain);
    if (savedAgain != saved)
        return "a saved state changes when restored and saved again";
    return {};
}

// The text of a preset file. A file the manager refuses must change nothing.
inline juce::String checkPresetFileText (FuzzTarget& target, const void* data, size_t size)
{
    target.startFresh();
    auto& p = target.processor;
    auto& manager = p.getPresetManager();
    const auto before = snapshotValues (p);
    const auto nameBefore = manager.getCurrentPresetName();

    const auto file = manager.getPresetsFolder().getChildFile ("fuzz input.cvp");
    if (! file.replaceWithData (data, size))
        return "could not write the scratch preset file";

    const bool loaded = manager.loadPresetFile (file);
    if (! loaded)
        if (auto fault = checkUnchanged (target, before, nameBefore); fault.isNotEmpty())
            return fault;
    if (loaded && manager.getCurrentPresetName() != "fuzz input")
        return "a loaded file did not take its file name as the preset name";

    return checkInvariants (target);
}

// A "CORVANE_SET" text, through the one-time hook that reads it from the environment.
inline juce::String checkParameterText (FuzzTarget& target, const void* data, size_t size)
{
    target.startFresh();
    const std::string text (static_cast<const char*> (data), size);
    setenv ("CORVANE_SET", text.c_str(), 1);
    resetParameterHookForTests();
    target.processor.runParameterHookOnce();
    unsetenv ("CORVANE_SET");
    return checkInvariants (target);
}
} // namespace corvane::fuzz
