#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ChainMeters.h"

namespace corvane
{
class CompareSlots;
class EditHistory;
class EditorSize;
class PresetManager;

// Everything the editor reads from the engine and the state around it. The processor is the
// one implementation; the editor sees nothing else of it.
class EditorConnection
{
public:
    virtual ~EditorConnection() = default;

    virtual juce::AudioProcessorValueTreeState& getValueTreeState() noexcept = 0;
    virtual PresetManager& getPresetManager() noexcept = 0;
    virtual EditHistory& getEditHistory() noexcept = 0;
    virtual CompareSlots& getCompareSlots() noexcept = 0;

    // Meter values since the previous call, which starts the next gathering.
    virtual MeterReading takeMeterReading() noexcept = 0;
    // Tempo of the last block (the host's, clamped to the tempo range; 120 without one).
    virtual double getTempo() const noexcept = 0;
    // Channels the instance runs on: 1 on a mono track, else 2.
    virtual int getNumChannels() const noexcept = 0;
    // The editor's window size, kept while it is closed and in the state.
    virtual EditorSize& getEditorSize() noexcept = 0;
};
} // namespace corvane
