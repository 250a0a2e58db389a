#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ChainMeters.h"
#include <atomic>
#include <memory>

namespace corvane
{
class CompareSlots;
class SampleFifo;

// The editor's own settings that travel in the plug-in state but are no host parameter. Read
// and written from any thread.
struct EditorSettings
{
    enum Analyser
    {
        analyserPre,
        analyserPost,
        analyserBoth,
        analyserOff
    };
    std::atomic<int> analyser { analyserPost };
    // Loudness-matched compare; off whenever a state without it loads.
    std::atomic<bool> match { false };
    // The editor's own bypass: the input passes unprocessed.
    std::atomic<bool> bypass { false };
    // The tempo the standalone program runs at, having no host to give one.
    std::atomic<double> tempo { 120.0 };

    std::unique_ptr<juce::XmlElement> createXml() const;
    // Missing or unreadable attributes leave their setting at its default.
    void restore (const juce::XmlElement* xml);
};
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

    virtual EditorSettings& getEditorSettings() noexcept = 0;
    // The analyser's samples: before the chain and after it, at getAnalysedSampleRate. The
    // audio thread fills them only while an editor asks for them.
    virtual SampleFifo& getAnalyserFeed (bool afterChain) noexcept = 0;
    virtual void setAnalyserFeedOn (bool shouldFeed) noexcept = 0;
    virtual double getAnalysedSampleRate() const noexcept = 0;

    // The output's loudness as 100 ms block powers (K-weighted mean square, summed over the
    // channels), gathered while the meters are on; and the gain MATCH applies now.
    virtual SampleFifo& getLoudnessFeed() noexcept = 0;
    virtual void setMetersOn (bool on) noexcept = 0;
    virtual float getMatchGainDb() const noexcept = 0;

    // True in the standalone program, which has no host tempo and takes EditorSettings::tempo.
    virtual bool isStandalone() const noexcept = 0;
    // True while the host's own bypass (where the format has one) holds the plug-in.
    virtual bool isHostBypassed() const noexcept = 0;

    // Channels the instance runs on: 1 on a mono track, else 2.
    virtual int getNumChannels() const noexcept = 0;
    // The editor's window size, kept while it is closed and in the state.
    virtual EditorSize& getEditorSize() noexcept = 0;
};
} // namespace corvane
