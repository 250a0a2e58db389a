#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "plugin/CorvaneProcessor.h"
#include "plugin/SampleFifo.h"
#include "presets/PluginState.h"
#include "ui/pages/CorvaneEditor.h"
#include "ui/widgets/SpectrumAnalyser.h"

#include <cmath>

using namespace corvane;

namespace
{
void pushSine (SampleFifo& fifo, double rate, double hz, float amplitude, int samples)
{
    std::vector<float> block ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        block[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
    const float* channels[] = { block.data() };
    fifo.push (channels, 1, samples);
}

float levelAt (const SpectrumAnalyser& analyser, float hz)
{
    int best = 0;
    for (int i = 0; i < SpectrumAnalyser::numPoints; ++i)
        if (std::abs (std::log (SpectrumAnalyser::pointFrequency (i) / hz)) < std::abs (std::log (SpectrumAnalyser::pointFrequency (best) / hz)))
            best = i;
    return analyser.getLevels()[(size_t) best];
}
} // namespace

// A sine reads its level at its frequency, tilted by 4.5 dB an octave about 1 kHz.
TEST (Analyser, ReadsASineAtItsLevelWithTheVocalSlope)
{
    struct Case
    {
        double hz;
        float amplitude, expectedDb;
    };
    for (const auto& c : { Case { 1000.0, 0.5f, -6.0f }, Case { 4000.0, 0.5f, -6.0f + 9.0f }, Case { 250.0, 1.0f, -9.0f },
                           Case { 8000.0, 0.1f, -20.0f + 13.5f } })
    {
        SpectrumAnalyser analyser;
        SampleFifo fifo (SpectrumAnalyser::fftSize * 4);
        for (int frame = 0; frame < 12; ++frame)
        {
            pushSine (fifo, 48000.0, c.hz, c.amplitude, SpectrumAnalyser::fftSize);
            analyser.update (fifo, 48000.0);
        }
        EXPECT_NEAR (levelAt (analyser, (float) c.hz), c.expectedDb, 1.5f) << c.hz;
        // Far from the tone the curve lies well below it.
        EXPECT_LT (levelAt (analyser, (float) c.hz * 3.0f), c.expectedDb - 30.0f) << c.hz;
    }
    EXPECT_FLOAT_EQ (SpectrumAnalyser::slopeAt (2000.0f) - SpectrumAnalyser::slopeAt (1000.0f), 4.5f);
}

// Without audio the analyser asks for no repaint: at once when nothing ever came, and once the
// curve has fallen to the floor after the audio stopped (silence counts as none).
TEST (Analyser, StopsMovingWhenNoAudioArrives)
{
    SpectrumAnalyser analyser;
    SampleFifo fifo (16384);
    EXPECT_FALSE (analyser.update (fifo, 44100.0));
    pushSine (fifo, 44100.0, 300.0, 0.3f, 2048);
    EXPECT_TRUE (analyser.update (fifo, 44100.0));

    int frames = 0;
    while (analyser.update (fifo, 44100.0) && frames < 200)
    {
        pushSine (fifo, 44100.0, 300.0, 0.0f, 1470); // silence keeps arriving
        ++frames;
    }
    EXPECT_LT (frames, 60); // under two seconds at 30 frames a second
    EXPECT_TRUE (analyser.isResting());
    for (auto level : analyser.getLevels())
        EXPECT_EQ (level, SpectrumAnalyser::floorDb);
    EXPECT_FALSE (analyser.update (fifo, 44100.0));
}

TEST (Analyser, FifoDropsWhatDoesNotFitAndKeepsOrder)
{
    SampleFifo fifo (8);
    std::vector<float> left { 1, 2, 3, 4, 5, 6 }, right { 3, 4, 5, 6, 7, 8 };
    const float* channels[] = { left.data(), right.data() };
    fifo.push (channels, 2, 6);
    fifo.push (channels, 2, 6); // only one more fits (the queue keeps one slot free)
    float out[16] {};
    EXPECT_EQ (fifo.pop (out, 16), 7);
    EXPECT_EQ (out[0], 2.0f);
    EXPECT_EQ (out[5], 7.0f);
    EXPECT_EQ (out[6], 2.0f);
    EXPECT_EQ (fifo.pop (out, 16), 0);
}

TEST (Analyser, EditorShowsTheChosenSpectrumAndTheChoiceTravelsInTheState)
{
    CorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    auto editor = std::make_unique<CorvaneEditor> (processor);
    auto& panel = editor->getMainPanel();
    auto& display = panel.getEqDisplay();

    // POST by default: the output's spectrum, once audio runs.
    EXPECT_EQ (processor.getEditorSettings().analyser.load(), (int) EditorSettings::analyserPost);
    panel.tick();
    for (int block = 0; block < 8; ++block)
    {
        test::fillNoise (buffer, 0.3f, block);
        processor.processBlock (buffer, midi);
    }
    panel.tick();
    EXPECT_TRUE (display.showsSpectrum());
    EXPECT_FALSE (panel.getAnalyser (true).isResting());
    EXPECT_TRUE (panel.getAnalyser (false).isResting());

    // OFF: nothing drawn and nothing gathered on the audio thread.
    display.getAnalyserChoice().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (processor.getEditorSettings().analyser.load(), (int) EditorSettings::analyserOff);
    EXPECT_FALSE (display.showsSpectrum());
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getAnalyserFeed (true).getNumReady(), 0);

    display.getAnalyserChoice().setSelectedId (3, juce::sendNotificationSync); // BOTH
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    {
        CorvaneProcessor reopened;
        reopened.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (reopened.getEditorSettings().analyser.load(), (int) EditorSettings::analyserBoth);
        EXPECT_FALSE (reopened.getEditorSettings().match.load());
        // The settings never reach the parameter tree, so preset files never carry them.
        EXPECT_FALSE (reopened.getValueTreeState().state.getChildWithName (editorChildTag).isValid());
    }

    // A block from before the setting existed loads with the defaults.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    xml->removeChildElement (xml->getChildByName (editorChildTag), true);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);
    CorvaneProcessor reopened;
    reopened.getEditorSettings().analyser = EditorSettings::analyserPre;
    reopened.setStateInformation (older.getData(), (int) older.getSize());
    EXPECT_EQ (reopened.getEditorSettings().analyser.load(), (int) EditorSettings::analyserPost);

    // Closing the editor stops the gathering.
    editor.reset();
    processor.processBlock (buffer, midi);
    while (processor.getAnalyserFeed (false).pop (buffer.getWritePointer (0), 512) > 0)
    {
    }
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getAnalyserFeed (false).getNumReady(), 0);
}
