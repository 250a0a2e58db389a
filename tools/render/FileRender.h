#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <limits>
#include <vector>
#include <memory>

#include "plugin/CorvaneProcessor.h"
#include "tools/render/AudioInput.h"
#include "tools/render/CheckedFileStream.h"
#include "tools/render/FixedTempoPlayHead.h"
#include "tools/render/LoudnessMeter.h"
#include "tools/render/OutputFiles.h"
#include "tools/render/RenderOptions.h"

namespace corvane
{
// Renders one input file into one output file through its own processor.
// open and finish run on the message thread; run may go on any thread in between.
// The output is written to a hidden temporary file beside the target and moved into
// place only by a successful finish, so a failure never leaves or harms a file.
class FileRender
{
public:
    FileRender (const RenderOptions& options, const juce::File& input, const juce::File& output);
    ~FileRender();

    bool open (juce::String& error);
    void run();
    bool finish (juce::String& error);

    const juce::File& getInput() const noexcept { return input; }
    const juce::File& getOutput() const noexcept { return output; }

    float getProgress() const noexcept { return progress.load (std::memory_order_relaxed); }
    bool isDone() const noexcept { return done.load(); }

    juce::String getSummary (const juce::String& soundDescription) const;

    // Lines worth telling the user although the file rendered: a header that claims more
    // audio than the file holds, samples clipped, a tail cut by the cap. Complete after finish.
    const juce::StringArray& getWarnings() const noexcept { return warnings; }

    // Samples written, tail included.
    juce::int64 getOutputLength() const noexcept { return written; }

    // Samples an integer output format had to clip at full scale.
    juce::int64 getClippedSamples() const noexcept { return clipped; }

    // With --loudness, what the written file measures (NaN otherwise).
    double getWrittenLufs() const { return loudnessMode() ? writtenMeter.getIntegratedLufs() : std::numeric_limits<double>::quiet_NaN(); }
    double getWrittenTruePeakDb() const { return loudnessMode() ? writtenMeter.getTruePeakDb() : std::numeric_limits<double>::quiet_NaN(); }

    int progressStepShown = 0; // used by the progress display

private:
    void processBlock (juce::AudioBuffer<float>& block, int numSamples, juce::int64 position);
    bool deliverBlock (juce::AudioBuffer<float>& block, int numSamples);
    bool writeBlock (juce::AudioBuffer<float>& block, int numSamples);
    bool applyPeakLimit();
    bool startWriter();
    bool loudnessMode() const noexcept { return options.loudnessLufs.has_value(); }
    bool applyLoudness();
    bool writeLoudnessPass (float threshold, bool limit);
    bool writeQuantised (float* const* channels, int numSamples);

    const RenderOptions& options;
    const juce::File input, output;
    const juce::File target; // the output with symbolic links followed: where the file is written

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<CorvaneProcessor> processor;
    std::unique_ptr<FixedTempoPlayHead> playHead;
    std::unique_ptr<PartFile> temp, staging;
    std::unique_ptr<CheckedFileStream> outFile, stagingFile;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<juce::OutputStream> stagingStream;
    int pendingSlot = -1, stagingSlot = -1;

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    LoudnessMeter inputMeter, outputMeter;
    LoudnessMeter writtenMeter; // --loudness: the samples as the file holds them
    juce::StringArray warnings;
    AudioTags tags; // the input's, for the output

    double sampleRate = 0.0;
    int numChannels = 0;
    int bits = 0;
    juce::int64 inputLength = 0;
    juce::int64 written = 0;
    juce::int64 clipped = 0;
    float peakBeforeClipping = 0.0f; // of the samples an integer format clipped
    float gain = 1.0f;               // --peak-limit's gain
    juce::AudioFormat* format = nullptr;
    float loudnessGain = 1.0f;       // --loudness: the one gain
    float limiterGain = 1.0f;        // its limiter's smallest gain
    bool loudnessRefused = false;
    std::vector<int> quantised[2];    double renderSeconds = 0.0;
    bool writeFailed = false;
    juce::int64 invalidAt = -1;      // first output sample the chain returned as NaN or infinity
    juce::int64 invalidInputAt = -1; // first such sample in the input

    std::atomic<float> progress { 0.0f };
    std::atomic<bool> done { false };

    JUCE_DECLARE_NON_COPYABLE (FileRender)
};
} // namespace corvane
