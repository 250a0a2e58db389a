#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

#include "engine/BlockRunner.h"
#include "engine/ChainSettings.h"
#include "engine/Parameters.h"
#include "plugin/EditHistory.h"
#include "plugin/EditorConnection.h"
#include "plugin/EditorSize.h"
#include "plugin/ListeningStage.h"
#include "plugin/SampleFifo.h"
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
    EditorSettings& getEditorSettings() noexcept override { return editorSettings; }
    SampleFifo& getAnalyserFeed (bool afterChain) noexcept override { return afterChain ? postFeed : preFeed; }
    void setAnalyserFeedOn (bool shouldFeed) noexcept override { feedOn.store (shouldFeed, std::memory_order_relaxed); }
    double getAnalysedSampleRate() const noexcept override { return analysedRate.load (std::memory_order_relaxed); }
    SampleFifo& getLoudnessFeed() noexcept override { return listening.getOutputBlocks(); }
    void setMetersOn (bool on) noexcept override { metersOn.store (on, std::memory_order_relaxed); }
    float getMatchGainDb() const noexcept override { return listening.getMatchGainDb(); }
    bool isStandalone() const noexcept override { return wrapperType == wrapperType_Standalone; }
    bool isHostBypassed() const noexcept override { return hostBypassed.load (std::memory_order_relaxed); }
    // The host's bypass: the input passes as the framework passes it; noted for the editor.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    int getNumChannels() const noexcept override { return getMainBusNumOutputChannels() == 1 ? 1 : 2; }

    // The engine's block path; another format's wrapper binds its own values to it.
    BlockRunner& getRunner() noexcept { return runner; }

    // The block every format runs: the engine's block runner with what the editor listens to
    // around it (the analyser's feeds, the loudness, MATCH and the editor's bypass). Channels
    // are the ones the instance runs on (1 or 2); the audio thread, no allocation.
    void runBlock (juce::AudioBuffer<float>& buffer, int channels, HostTransport transport) noexcept;
    // The editor's window size, kept while it is closed and in the state.
    EditorSize& getEditorSize() noexcept override { return editorSize; }

    // Reads every parameter once into a settings record (tempo left at its default).
    ChainSettings gatherSettings() const noexcept;

    // Applies a "CORVANE_SET"-style text ("id=value,id=value"); returns the number of
    // tokens that named a parameter.
    static int applyParameterText (juce::AudioProcessorValueTreeState& state, const juce::String& text);

    // For a wrapper of our own (LV2, CLAP): one bus of this many channels each way, and the
    // start preset whatever a start-up hook named, since its values are the defaults the host
    // was told (and its name must say so).
    void setUpForWrapper (int channels, const juce::String& startPreset);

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

    EditorSettings editorSettings;
    // 85 ms at 96 kHz, over twice what the editor takes every 33 ms: the analyser drops what the
    // editor misses, and 32 instances of a session keep their heap small.
    SampleFifo preFeed { 8192 }, postFeed { 8192 };
    std::atomic<bool> feedOn { false }, metersOn { false }, hostBypassed { false };
    ListeningStage listening;
    std::atomic<double> analysedRate { 44100.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneProcessor)
};
} // namespace corvane
