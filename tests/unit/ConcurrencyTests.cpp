// The audio thread runs blocks without pause while the message thread does everything a
// user and a host do at once. Run under ThreadSanitizer by `make test-tsan`.
#include <gtest/gtest.h>

#include <thread>

#include "TestHelpers.h"
#include "plugin/CorvaneProcessor.h"
#include "ui/pages/CorvaneEditor.h"

using namespace corvane;

namespace
{

// Processes blocks on its own thread until stopped: loud noise, silence and full-scale squares.
class AudioThread
{
public:
    explicit AudioThread (CorvaneProcessor& p) : processor (p), thread ([this] { run(); }) {}

    ~AudioThread() { stop(); }

    // May be called more than once: after the first join the thread is no longer joinable. Tests
    // call it before they read the final results, and the destructor calls it again so that the
    // thread never outlives the processor it refers to.
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Waits (on the message thread) until the audio thread has run `count` more blocks.
    void waitForBlocks (int count) const
    {
        const auto target = blocks.load() + count;
        // Also gives up once stopped, as the count would then never reach the target.
        while (blocks.load() < target && running)
            std::this_thread::yield();
    }

    // Both are written on the audio thread and read by the test, hence atomic.
    std::atomic<bool> sawNonFinite { false };
    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int k = 0; running; ++k)
        {
            switch (k % 3)
            {
                case 0: test::fillNoise (buffer, 1.0f, k); break;
                case 1: buffer.clear(); break;
                // The start position advances by one block length per round, so the square's phase
                // follows the stream's time.
                default: test::fillSquare (buffer, 48000.0, 220.0, 1.0f, k * 256); break;
            }
            processor.processBlock (buffer, midi);
            if (! test::allFinite (buffer))
                sawNonFinite = true;
            // Counted after processing, so a waiting thread knows that the block is complete.
            ++blocks;
        }
    }

    CorvaneProcessor& processor;
    std::atomic<bool> running { true };
    // Declared last because members are initialised in order: `run` starts at once and already
    // needs `running`, `blocks` and the processor.
    std::thread thread;
};
} // namespace

TEST (Concurrency, MessageThreadWorkWhileTheAudioThreadProcesses)
{
    CorvaneProcessor processor;
    test::TempoPlayHead tempo { 132.0 };
    // Set before the audio thread starts, so each block finds the play head in place.
    processor.setPlayHead (&tempo);
    processor.prepareToPlay (48000.0, 256);

    auto& presets = processor.getPresetManager();
    ASSERT_TRUE (presets.savePreset ("Concurrency File"));
    const auto presetFile = presets.getPresetsFolder().getChildFile ("Concurrency File.cvp");
    const auto factoryNames = presets.getFactoryPresetNames();
    const auto& parameters = processor.getParameters();
    // A fixed seed gives the same sequence of edits in each run; only the interleaving of the
    // threads varies.
    juce::Random random (2024);

    AudioThread audio (processor);
    // Makes sure that audio is really running before the first preset change.
    audio.waitForBlocks (1);

    for (int round = 0; round < 60; ++round)
    {
        presets.loadPreset (factoryNames[round % factoryNames.size()]);
        EXPECT_TRUE (presets.loadPresetFile (presetFile));
        presets.loadPreset ("Concurrency File");

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        // Moves to another preset between saving and restoring, so the restore has something to
        // change while blocks are being processed.
        presets.nextPreset();
        processor.setStateInformation (state.getData(), (int) state.getSize());
        presets.previousPreset();

        for (int k = 0; k < 12; ++k)
        {
            auto* parameter = parameters[random.nextInt (parameters.size())];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (random.nextFloat());
            parameter->endChangeGesture();
        }

        if (round % 7 == 0)
        {
            EXPECT_TRUE (presets.savePreset ("Concurrency Saved"));
        }

        // What the editor's timer reads.
        EXPECT_DOUBLE_EQ (processor.getTempo(), 132.0);
        processor.takeMeterReading();

        if (round % 3 == 0)
        {
            // The caller owns the editor. It is opened in 20 of the 60 rounds and destroyed at the
            // end of this scope, so opening and closing both happen under running audio.
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            auto* corvaneEditor = dynamic_cast<CorvaneEditor*> (editor.get());
            ASSERT_NE (corvaneEditor, nullptr);
            for (int tick = 0; tick < 3; ++tick)
            {
                // Called by hand, with a block awaited after each tick so that the next one can
                // meet fresh meter and analyser data.
                corvaneEditor->getMainPanel().tick();
                audio.waitForBlocks (1);
            }
            // Inside the check for every third round, so the full paint happens five times: rounds
            // 0, 12, 24, 36 and 48.
            if (round % 12 == 0)
            {
                juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
                juce::Graphics g (image);
                editor->paintEntireComponent (g, true);
            }
        }
    }

    audio.waitForBlocks (4);
    audio.stop();
    EXPECT_FALSE (audio.sawNonFinite.load());
    // The waits alone guarantee 1 + 20 x 3 + 4 = 65 blocks.
    EXPECT_GT (audio.blocks.load(), 60);
}

// Some hosts save and restore state on a worker thread while the editor is open.
TEST (Concurrency, StateCallsFromAnotherThreadWhileTheEditorRuns)
{
    CorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto& presets = processor.getPresetManager();
    presets.loadPreset ("Radio Ready");
    juce::MemoryBlock radio;
    processor.getStateInformation (radio);
    presets.loadPreset ("Warm Ballad");
    juce::MemoryBlock ballad;
    processor.getStateInformation (ballad);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* corvaneEditor = dynamic_cast<CorvaneEditor*> (editor.get());
    // Checked before any thread exists: a failed assertion returns from the test, and destroying a
    // `std::thread` that is still joinable ends the program.
    ASSERT_NE (corvaneEditor, nullptr);

    std::atomic<bool> running { true };
    std::atomic<int> rounds { 0 };
    // Alternates between two different states, so each restore brings a real change. The two
    // blocks are only read here, and `saved` belongs to this thread.
    std::thread host ([&] {
        for (int k = 0; running; ++k)
        {
            const auto& block = k % 2 == 0 ? radio : ballad;
            processor.setStateInformation (block.getData(), (int) block.getSize());
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            ++rounds;
        }
    });

    AudioThread audio (processor);
    const auto names = presets.getFactoryPresetNames();
    // At least 200 ticks, and longer if needed until the host thread has finished 20 rounds, so a
    // slow machine still gets real overlap.
    for (int tick = 0; tick < 200 || rounds.load() < 20; ++tick)
    {
        corvaneEditor->getMainPanel().tick();
        if (tick % 10 == 0)
            presets.loadPreset (names[(tick / 10) % names.size()]);
        if (tick % 25 == 0)
            presets.setCurrentPresetName ("Renamed " + juce::String (tick));
    }

    running = false;
    // Both threads are joined while the editor and the processor still exist, and the results are
    // read after that.
    host.join();
    audio.stop();
    EXPECT_FALSE (audio.sawNonFinite.load());
    EXPECT_GT (rounds.load(), 0);
}
