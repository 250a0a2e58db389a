#pragma once

#include "plugin/CorvaneProcessor.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvane::bench
{
using ParameterValues = std::vector<std::pair<juce::String, float>>;

// What the processor is set to: a factory preset, then parameter values on top (in the
// parameters' own units).
struct SoundSetting
{
    juce::String preset = "Init";
    ParameterValues values;
};

struct RigOptions
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int numChannels = 2;
};

// One prepared processor fed with speech material block by block, as a host would.
class ProcessorRig
{
public:
    ProcessorRig (const SoundSetting& setting, const RigOptions& options);
    ~ProcessorRig();

    // Processes whole blocks covering at least this much audio from the looping material;
    // returns the number of sample frames processed.
    int process (double seconds);
    int process (double seconds, const juce::AudioBuffer<float>& material);

    // Called before every block with the block's index since construction: first what a host
    // works out for itself (not counted by the profile driver), then what it hands over.
    std::function<void (std::int64_t blockIndex)> prepareBlock;
    std::function<void (std::int64_t blockIndex)> beforeBlock;
    // Called after every block with the processed audio.
    std::function<void (const juce::AudioBuffer<float>& processed)> afterBlock;
    // Called right before the hook above and the processor get a block, and right after the
    // processor returns: the profile driver counts between the two only, so the rig's own
    // copying of the material stays out of the processor's figures.
    void (*enterProcessing)() = nullptr;
    void (*leaveProcessing)() = nullptr;

    CorvaneProcessor& getProcessor() noexcept { return *processor; }
    const RigOptions& getOptions() const noexcept { return options; }

    // Shared, cached material for a rate and channel count.
    static const juce::AudioBuffer<float>& speech (double sampleRate, int numChannels);
    // Speech from a WAV file at the rig's rate in place of the generated material, from then on.
    static void useMaterialFile (const juce::File& file);
    static const juce::AudioBuffer<float>& burst (double sampleRate, int numChannels);
    static const juce::AudioBuffer<float>& silence (double sampleRate, int numChannels);

private:
    RigOptions options;
    std::unique_ptr<CorvaneProcessor> processor;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    const juce::AudioBuffer<float>* currentMaterial = nullptr;
    int readPosition = 0;
    std::int64_t blocksDone = 0;
};

// Every parameter that is not a switch sweeps slowly around its set value, each block, the
// way a host delivers automation: the value is set and the listeners told on the audio thread.
class ParameterAutomation
{
public:
    ParameterAutomation (CorvaneProcessor& processor, const RigOptions& options);

    // The host's side: the block's values worked out, then set with the listeners told.
    void compute (std::int64_t blockIndex);
    void deliver();

    // Installs itself as the rig's per-block hook.
    static void attach (ProcessorRig& rig);

private:
    struct Lane
    {
        juce::AudioProcessorParameter* parameter;
        float base;
        double phase;
        float next = 0.0f;
    };

    static constexpr double periodSeconds = 3.0;
    double blockSeconds;
    std::vector<Lane> lanes;
};

// Loads the preset, then sets each value with host notification.
void applySetting (CorvaneProcessor& processor, const SoundSetting& setting);

// Lays the processor out for one or two channels in and out.
void setChannels (CorvaneProcessor& processor, int numChannels);
} // namespace corvane::bench
