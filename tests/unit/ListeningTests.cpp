#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "plugin/CorvaneProcessor.h"
#include "plugin/LoudnessTracker.h"
#include "ui/pages/MainPanel.h"

#include <cmath>

using namespace corvane;

namespace
{
// A voice-like test signal: a 220 Hz buzz with a slow swell, peaks up to `peak`.
void fillVoice (juce::AudioBuffer<float>& b, int start, float peak)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto t = (double) (start + i) / 48000.0;
            const auto swell = 0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 0.7 * t);
            b.setSample (ch, i, peak * (float) (swell * (0.7 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                                                        + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 1760.0 * t))));
        }
}

struct Rig
{
    explicit Rig (const juce::String& preset = "Brackwell")
    {
        processor.getPresetManager().loadPreset (preset);
        processor.prepareToPlay (48000.0, 480);
        inTracker.prepare (48000.0);
        outTracker.prepare (48000.0);
    }

    // Runs `seconds` of the signal; returns the largest output sample.
    float run (double seconds, float peak, const std::function<void (int block)>& each = {})
    {
        juce::AudioBuffer<float> buffer (2, 480);
        juce::MidiBuffer midi;
        float largest = 0.0f;
        const auto blocks = (int) (seconds * 100.0);
        for (int k = 0; k < blocks; ++k)
        {
            fillVoice (buffer, position, peak);
            position += 480;
            inTracker.process (buffer.getArrayOfReadPointers(), 2, 480);
            processor.processBlock (buffer, midi);
            outTracker.process (buffer.getArrayOfReadPointers(), 2, 480);
            largest = juce::jmax (largest, buffer.getMagnitude (0, 480), buffer.getMagnitude (1, 480));
            last.makeCopyOf (buffer);
            if (each)
                each (k);
        }
        return largest;
    }

    double loudnessGap() const
    {
        return LoudnessTracker::toLufs (outTracker.shortTermPower()) - LoudnessTracker::toLufs (inTracker.shortTermPower());
    }

    CorvaneProcessor processor;
    LoudnessTracker inTracker, outTracker;
    juce::AudioBuffer<float> last;
    int position = 0;
};
} // namespace

TEST (Loudness, TrackerReadsTheReferenceTone)
{
    // A 1 kHz sine of amplitude 0.1 in both channels: mean square 0.005 each, 0.01 summed,
    // -20 dB; the K-weighting's gain at 1 kHz and the measure's offset cancel.
    LoudnessTracker tracker;
    tracker.prepare (48000.0);
    juce::AudioBuffer<float> b (2, 48000 * 4);
    test::fillSine (b, 48000.0, 1000.0, 0.1f);
    tracker.process (b.getArrayOfReadPointers(), 2, b.getNumSamples());
    EXPECT_NEAR (LoudnessTracker::toLufs (tracker.shortTermPower()), -20.0, 0.1);
}

// MATCH brings the processed voice to the input's loudness, slowly, within +-12 dB, without a
// peak above full scale; off (the default) it leaves every sample as it was.
TEST (Listening, MatchEvensTheLoudnessWithinItsLimitsAndOffLeavesTheSoundAlone)
{
    Rig plain, matched;
    for (auto* rig : { &plain, &matched })
    {
        auto* output = rig->processor.getValueTreeState().getParameter ("output");
        output->setValueNotifyingHost (output->convertTo0to1 (6.0f));
    }
    EXPECT_FALSE (matched.processor.getEditorSettings().match.load());
    matched.processor.getEditorSettings().match = true;

    plain.run (1.0, 0.3f);
    matched.run (1.0, 0.3f);
    const auto gapWithout = plain.loudnessGap();
    ASSERT_GT (std::abs (gapWithout), 1.5) << "the preset should change the loudness for this test to mean anything";

    // Slow: after one second it has not closed the gap yet; after twelve it has.
    EXPECT_GT (std::abs (matched.loudnessGap()), 0.3);
    plain.run (11.0, 0.3f);
    const auto peak = matched.run (11.0, 0.3f);
    EXPECT_NEAR (matched.loudnessGap(), 0.0, 0.7);
    EXPECT_NEAR (matched.processor.getMatchGainDb(), -gapWithout, 1.0);
    EXPECT_LE (peak, 1.0f);

    // Off again: back to exactly the plain output within a block.
    matched.processor.getEditorSettings().match = false;
    plain.run (0.02, 0.3f);
    matched.run (0.02, 0.3f);
    plain.run (0.05, 0.3f);
    matched.run (0.05, 0.3f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 480; ++i)
            ASSERT_EQ (plain.last.getSample (ch, i), matched.last.getSample (ch, i));
    EXPECT_EQ (matched.processor.getMatchGainDb(), 0.0f);
}

TEST (Listening, MatchStopsAtTwelveDecibelsAndAtFullScale)
{
    // A quiet input brought up by the output knob 20 dB: MATCH takes off only 12.
    Rig loud;
    loud.processor.getValueTreeState().getParameter ("output")->setValueNotifyingHost (
        loud.processor.getValueTreeState().getParameter ("output")->convertTo0to1 (20.0f));
    loud.processor.getEditorSettings().match = true;
    loud.run (16.0, 0.02f);
    EXPECT_NEAR (loud.processor.getMatchGainDb(), -12.0f, 0.3f);

    // A loud input cut by the output knob: MATCH would lift it, but never past full scale.
    Rig quiet;
    quiet.processor.getValueTreeState().getParameter ("output")->setValueNotifyingHost (
        quiet.processor.getValueTreeState().getParameter ("output")->convertTo0to1 (-18.0f));
    quiet.processor.getEditorSettings().match = true;
    float largest = 0.0f;
    quiet.run (16.0, 0.95f, [&] (int) { largest = juce::jmax (largest, quiet.last.getMagnitude (0, 480)); });
    EXPECT_LE (largest, 1.0f);
    EXPECT_GT (quiet.processor.getMatchGainDb(), 3.0f);
}

// The editor's bypass passes the input through after a short crossfade, without a jump, and
// comes back the same way.
TEST (Listening, BypassCrossfadesToTheInputAndBack)
{
    Rig rig;
    rig.run (0.5, 0.3f);
    rig.processor.getEditorSettings().bypass = true;
    float largestStep = 0.0f;
    float previous = rig.last.getSample (0, 479);
    const auto watch = [&] (int) {
        for (int i = 0; i < 480; ++i)
        {
            largestStep = juce::jmax (largestStep, std::abs (rig.last.getSample (0, i) - previous));
            previous = rig.last.getSample (0, i);
        }
    };
    rig.run (0.1, 0.3f, watch);

    juce::AudioBuffer<float> input (2, 480);
    fillVoice (input, rig.position - 480, 0.3f);
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (rig.last.getSample (0, i), input.getSample (0, i));

    rig.processor.getEditorSettings().bypass = false;
    rig.run (0.1, 0.3f, watch);
    // The signal itself moves up to about 0.05 a sample at 1760 Hz; a switch without a fade
    // would jump by the difference of the two signals.
    EXPECT_LT (largestStep, 0.12f);
}

// The header's BYPASS shows the host's own bypass too (a VST3 host's), and a click then leaves
// the editor's setting alone.
TEST (Listening, BypassButtonShowsTheHostsBypass)
{
    CorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    MainPanel panel (processor);
    juce::AudioBuffer<float> buffer (2, 256);
    test::fillNoise (buffer, 0.2f);
    const auto input = buffer;
    juce::MidiBuffer midi;

    processor.processBlockBypassed (buffer, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i));
    panel.tick();
    EXPECT_TRUE (panel.getBypassButton().getToggleState());
    panel.getBypassButton().setToggleState (false, juce::dontSendNotification); // what a click does
    panel.getBypassButton().onClick();
    EXPECT_FALSE (processor.getEditorSettings().bypass.load());
    EXPECT_TRUE (panel.getBypassButton().getToggleState());

    processor.processBlock (buffer, midi);
    panel.tick();
    EXPECT_FALSE (panel.getBypassButton().getToggleState());
}

// The editor gets every 100 ms loudness block, also from a host buffer that spans many.
TEST (Listening, EveryLoudnessBlockReachesTheEditor)
{
    CorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.setMetersOn (true);
    juce::AudioBuffer<float> buffer (2, 48000);
    juce::MidiBuffer midi;
    fillVoice (buffer, 0, 0.3f);
    processor.processBlock (buffer, midi);
    float blocks[64] {};
    EXPECT_EQ (processor.getLoudnessFeed().pop (blocks, 64), 10);
    for (int i = 1; i < 10; ++i)
        EXPECT_GT (blocks[i], 0.0f) << i;
}
