#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

#include "engine/BlockRunner.h"
#include "engine/ChainSettings.h"
#include "engine/Parameters.h"
#include "plugin/EditHistory.h"
#include "plugin/EditorSize.h"
#include "plugin/EditorConnection.h"
#include "plugin/StartupHooks.h"
#include "presets/CompareSlots.h"
#include "presets/PresetManager.h"

namespace corvane
{
class CorvaneProcessor : public juce::AudioProcessor,
                         public EditorConnection,
                         private juce::AudioProcessorValueTreeState::Listener,
                         private juce::AsyncUpdater
{
public:
    CorvaneProcessor();
    ~CorvaneProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // As setStateInformation; false when the block was refused and nothing changed.
    bool restoreState (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept override { return apvts; }
    PresetManager& getPresetManager() noexcept override { return presetManager; }
    EditHistory& getEditHistory() noexcept override { return editHistory; }
    CompareSlots& getCompareSlots() noexcept override { return compareSlots; }
    MeterReading takeMeterReading() noexcept override;
    double getTempo() const noexcept override { return runner.getTempo(); }
    int getNumChannels() const noexcept override { return getMainBusNumOutputChannels() == 1 ? 1 : 2; }

    // The engine's block path; another format's wrapper binds its own values to it.
    BlockRunner& getRunner() noexcept { return runner; }
    // The editor's window size, kept while it is closed and in the state.
    EditorSize& getEditorSize() noexcept override { return editorSize; }

    // Reads every parameter once into a settings record (tempo left at its default).
    ChainSettings gatherSettings() const noexcept;

    // Applies a "CORVANE_SET"-style text ("id=value,id=value"); returns the number of
    // tokens that named a parameter.
    static int applyParameterText (juce::AudioProcessorValueTreeState& state, const juce::String& text);

    // The one-time start-up hook: applies "CORVANE_SET" the first time it runs in the process.
    void runParameterHookOnce();

private:
    // Counts the change; the value itself is read at the next block.
    void parameterChanged (const juce::String&, float) override;
    // Tells the host its program moved with the current preset (on the message thread).
    void handleAsyncUpdate() override;

    juce::AudioProcessorValueTreeState apvts;
    PresetManager presetManager;
    EditHistory editHistory { apvts, presetManager };
    CompareSlots compareSlots { apvts, editHistory, presetManager };
    EditorSize editorSize;
    BlockRunner::Values values; // the parameters' raw values, index-aligned with parameterTable()
    BlockRunner runner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneProcessor)
};
} // namespace corvane
