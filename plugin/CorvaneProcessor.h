#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

#include "engine/ChainSettings.h"
#include "plugin/EditHistory.h"
#include "plugin/EditorConnection.h"
#include "engine/Parameters.h"
#include "plugin/StartupHooks.h"
#include "engine/VocalChain.h"
#include "presets/CompareSlots.h"
#include "presets/PresetManager.h"

namespace corvane
{
class CorvaneProcessor : public juce::AudioProcessor,
                         public EditorConnection,
                         private juce::AudioProcessorValueTreeState::Listener
{
public:
    CorvaneProcessor();
    ~CorvaneProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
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
    double getTempo() const noexcept override { return hostBpm.load (std::memory_order_relaxed); }
    VocalChain& getChain() noexcept { return chain; }

    // Reads every parameter once into a settings record (tempo left at its default).
    ChainSettings gatherSettings() const noexcept;

    // Applies a "CORVANE_SET"-style text ("id=value,id=value"); returns the number of
    // tokens that named a parameter.
    static int applyParameterText (juce::AudioProcessorValueTreeState& state, const juce::String& text);

    // The one-time start-up hook: applies "CORVANE_SET" the first time it runs in the process.
    void runParameterHookOnce();

    // Tempo of the last block (sanitised), 120 when the host reports none.
    std::atomic<double> hostBpm { 120.0 };

private:
    // Counts the change; the value itself is read at the next block.
    void parameterChanged (const juce::String&, float) override;

    juce::AudioProcessorValueTreeState apvts;
    PresetManager presetManager;
    EditHistory editHistory { apvts, presetManager };
    CompareSlots compareSlots { apvts, editHistory, presetManager };
    VocalChain chain;
    std::vector<std::atomic<float>*> values; // index-aligned with parameterTable()

    // The settings are gathered again only in a block that follows a parameter change: the
    // state's adapters store a value before they tell their listeners, so a block that sees
    // the count move also sees the value.
    std::atomic<juce::uint32> parameterChanges { 1 };
    juce::uint32 gatheredChanges = 0;
    ChainSettings blockSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneProcessor)
};
} // namespace corvane
