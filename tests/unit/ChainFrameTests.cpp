/*
 * Feeds steady test signals through a `VocalChain` whose settings leave just the gains, cuts,
 * compressor and mix in play, and compares levels with figures worked out by hand. `frameOnly`
 * gives the base settings, a test changes the few it is about, and `Frame::run` processes block
 * after block and hands back the last, when ramps and envelopes have settled. The chain keeps its
 * state from one `run` to the next, so tests that compare settings build a new `Frame` for each.
 * Meters are read from the same chain after the audio has passed.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/VocalChain.h"
#include "engine/dsp/Decibels.h"

using namespace corvane;

namespace
{
// Only the frame's own stages: gains, cuts, the compressor (acting once given an amount) and the mix.
ChainSettings frameOnly()
{
    auto s = test::bareSettings();
    // The switch alone changes nothing: with `comp` left below its floor the compressor still
    // passes the signal bit for bit.
    s.compOn = true;
    return s;
}

// The signal makers below capture `this`, so a `Frame` has to stay in place and alive for as long
// as their functions are in use.
struct Frame
{
    explicit Frame (double rate = 48000.0, int block = 480) : sampleRate (rate), blockSize (block)
    {
        chain.prepare (rate, block);
    }

    // Runs `blocks` blocks of the signal made by fill and returns the last one.
    juce::AudioBuffer<float> run (const ChainSettings& s, int blocks,
                                  const std::function<void (juce::AudioBuffer<float>&, int)>& fill, int channels = 2)
    {
        juce::AudioBuffer<float> last (channels, blockSize);
        test::runBlocks (
            blocks, blockSize, channels, fill, [&] (auto& b) { chain.process (b, s); },
            [&] (const auto& b, int) { last.makeCopyOf (b); });
        return last;
    }

    // `start` carries the phase from block to block. At 48 kHz a 100 Hz period is 480 samples,
    // exactly one default block, so each block holds a whole period at constant magnitude and the
    // compressor sees a steady level.
    std::function<void (juce::AudioBuffer<float>&, int)> square (float amplitude)
    {
        return [this, amplitude] (auto& b, int start) { test::fillSquare (b, sampleRate, 100.0, amplitude, start); };
    }

    std::function<void (juce::AudioBuffer<float>&, int)> sine (double hz, float amplitude)
    {
        return [this, hz, amplitude] (auto& b, int start) { test::fillSine (b, sampleRate, hz, amplitude, start); };
    }

    double sampleRate;
    int blockSize;
    VocalChain chain;
};

// A square's peak equals its RMS, so the largest sample is the level, with no averaging needed.
float squareLevelDb (const juce::AudioBuffer<float>& b, int ch)
{
    return test::toDb (b.getMagnitude (ch, 0, b.getNumSamples()));
}
} // namespace

// The figures fit a threshold of -30 dB at 6:1: an input at -10 dB is 20 dB over and loses 20 x
// 5/6 = 16.67 dB, then 10 dB of make-up leaves -16.67 dB, 6.67 below the input. The meter reports
// the reduction as a positive number and without the make-up.
TEST (Compressor, FullAmountOnASquareSettlesAboutSixPointSevenDbLower)
{
    Frame f;
    auto s = frameOnly();
    s.comp = 100.0f;
    const float in = juce::Decibels::decibelsToGain (-10.0f);
    auto out = f.run (s, 100, f.square (in));

    EXPECT_NEAR (squareLevelDb (out, 0), -10.0f - 100.0f / 6.0f + 10.0f, 0.05f);
    EXPECT_NEAR (f.chain.meters.gainReduction.exchange (0.0f), 100.0f / 6.0f, 0.05f);
}

// With the same threshold and a knee 6 dB wide, the curve bends from -33 to -27 dB. An input at
// -28 dB is 5 dB into it, so the cut is 5/6 x 5² / (2 x 6) = 1.74 dB, and the output lands at
// -19.74 dB.
TEST (Compressor, OvershootInsideTheKneeFollowsTheQuadraticCurve)
{
    Frame f;
    auto s = frameOnly();
    s.comp = 100.0f;
    auto out = f.run (s, 100, f.square (juce::Decibels::decibelsToGain (-28.0f)));
    const float g = (1.0f / 6.0f - 1.0f) * 25.0f / 12.0f; // -1.74 dB
    EXPECT_NEAR (squareLevelDb (out, 0), -28.0f + g + 10.0f, 0.05f);
}

// The samples are compared for equality, not nearness, so an inactive compressor may not even
// multiply by a gain that rounds. An amount of 0.5 counts as off although the switch is on.
TEST (Compressor, OffOrBelowTheFloorPassesUntouched)
{
    for (auto [on, amount] : { std::pair { false, 100.0f }, std::pair { true, 0.5f }, std::pair { true, 0.0f } })
    {
        Frame f;
        auto s = frameOnly();
        s.compOn = on;
        s.comp = amount;
        juce::AudioBuffer<float> in (2, f.blockSize);
        test::fillNoise (in, 0.8f);
        juce::AudioBuffer<float> out;
        out.makeCopyOf (in);
        f.chain.process (out, s);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < f.blockSize; ++i)
                ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i)) << on << " " << amount;
        EXPECT_EQ (f.chain.meters.gainReduction.load(), 0.0f);
    }
}

// Left peaks at 0.005, far below the threshold, and right at 0.5, well above it. Separate
// detectors would give left the make-up alone; equal gains show that the loud side drives both.
// The last check makes sure that there was compression to share.
TEST (Compressor, ChannelsAreLinked)
{
    Frame f;
    auto s = frameOnly();
    s.comp = 100.0f;
    auto out = f.run (s, 50, [&] (auto& b, int start) {
        test::fillSquare (b, f.sampleRate, 100.0, 0.5f, start);
        b.applyGain (0, 0, b.getNumSamples(), 0.01f); // quiet left, loud right
    });
    const float leftGain = out.getMagnitude (0, 0, f.blockSize) / 0.005f;
    const float rightGain = out.getMagnitude (1, 0, f.blockSize) / 0.5f;
    EXPECT_NEAR (leftGain, rightGain, 1e-4f);
    EXPECT_LT (rightGain, 0.9f);
}

// Probing a filter at its own corner must read -3.01 dB, which is 0.707 in gain. In the clamped
// case 0.45 x 32000 = 14400 Hz, so the probe sits there and not at the 19000 Hz asked for.
TEST (Cuts, ThresholdsAndTheNyquistClamp)
{
    struct Case
    {
        double rate;
        float lowCut, highCut;
        double probeHz;
        float expectedDb;
        const char* what;
    };
    const Case cases[] = {
        { 48000, 21.0f, 20000.0f, 30.0, 0.0f, "low cut at 21 Hz is off" },
        { 48000, 20.0f, 19900.0f, 30.0, 0.0f, "high cut at 19900 Hz is off" },
        { 48000, 22.0f, 20000.0f, 22.0, -3.01f, "22 Hz engages a 0.707 high-pass" },
        { 48000, 300.0f, 20000.0f, 300.0, -3.01f, "low cut corner" },
        { 48000, 20.0f, 4000.0f, 4000.0, -3.01f, "high cut corner" },
        { 32000, 20.0f, 19000.0f, 14400.0, -3.01f, "high cut clamped to 0.45 x rate" },
    };
    for (const auto& c : cases)
    {
        // One-second blocks hold whole periods of every probe, so the RMS is exact.
        const int oneSecond = (int) c.rate;
        Frame f (c.rate, oneSecond);
        auto s = frameOnly();
        s.lowCut = c.lowCut;
        s.highCut = c.highCut;
        auto out = f.run (s, 3, f.sine (c.probeHz, 0.5f));
        // A sine's RMS is its peak over the square root of 2, so this scaling makes an unchanged
        // 0.5 sine read 0 dB.
        const float db = test::toDb (test::rms (out, 0, 0, oneSecond) * std::sqrt (2.0f) / 0.5f);
        EXPECT_NEAR (db, c.expectedDb, 0.15f) << c.what;
    }
}

TEST (Mix, BlendsProcessedAndInputGainedDry)
{
    const float in = juce::Decibels::decibelsToGain (-10.0f);
    // Each mix gets a new chain, so no ramp or envelope is left over from the one before.
    auto levelFor = [&] (float mix) {
        Frame f;
        auto s = frameOnly();
        s.comp = 100.0f;
        s.input = 6.0f;
        s.output = -3.0f;
        s.mix = mix;
        auto out = f.run (s, 100, f.square (in));
        return out.getMagnitude (0, 0, f.blockSize);
    };
    const float gIn = juce::Decibels::decibelsToGain (6.0f), gOut = juce::Decibels::decibelsToGain (-3.0f);
    // Dry skips the compressor but not the gains: -10 + 6 - 3 = -7 dB, about 0.447.
    const float dry = in * gIn * gOut;
    const float wet = levelFor (100.0f);
    EXPECT_NEAR (levelFor (0.0f), dry, 1e-5f);
    EXPECT_NEAR (levelFor (50.0f), 0.5f * dry + 0.5f * wet, 1e-4f);
    EXPECT_LT (wet, dry);
}

TEST (Gains, MetersReadAfterTheGainsAndGainsRampOverFiftyMs)
{
    Frame f (48000, 480);
    auto s = frameOnly();
    s.input = -24.0f;
    s.output = 12.0f;
    auto dc = [] (juce::AudioBuffer<float>& b, int) {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, b.getNumSamples());
    };
    // 20 blocks of 480 samples are 200 ms, four times the ramp.
    f.run (s, 20, dc); // past the ramps
    // Clears what the louder start of the ramp left in the meters, so the reading covers the next
    // block alone.
    f.chain.meters.inputPeak.store (0.0f);
    f.chain.meters.outputPeak.store (0.0f);
    f.run (s, 1, dc);
    EXPECT_NEAR (test::toDb (f.chain.meters.inputPeak.exchange (0.0f)), test::toDb (0.5f) - 24.0f, 0.01f);
    EXPECT_NEAR (test::toDb (f.chain.meters.outputPeak.exchange (0.0f)), test::toDb (0.5f) - 12.0f, 0.01f);
    EXPECT_EQ (f.chain.meters.inputPeak.load(), 0.0f);

    // A step from 0 to -6 dB moves linearly over floor(0.05 x rate) samples.
    Frame r (48000, 4800);
    auto t = frameOnly();
    t.input = -6.0f;
    juce::AudioBuffer<float> ones (1, 4800);
    juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, 4800);
    r.chain.process (ones, t);
    const float target = std::pow (10.0f, -6.0f / 20.0f);
    // 0.05 x 48000 = 2400. Sample i already carries step i + 1, so sample 1199 is exactly halfway,
    // at about 0.75, and sample 2399 is the first at the target.
    const int steps = 2400;
    for (int i : { 0, 599, 1199, 2398 })
        EXPECT_NEAR (ones.getSample (0, i), 1.0f + (target - 1.0f) * (float) (i + 1) / steps, 1e-4f) << i;
    EXPECT_NEAR (ones.getSample (0, 2399), target, 1e-5f);
    EXPECT_NEAR (ones.getSample (0, 4000), target, 1e-6f);
}

TEST (Gains, MinusOneHundredDbIsSilence)
{
    EXPECT_EQ (decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (decibelsToGain (-150.0f), 0.0f);
    EXPECT_GT (decibelsToGain (-99.9f), 0.0f);
}

// The -12 dB input gain would alter any sample that the chain processed, so an identical third
// channel shows that it was left alone.
TEST (Frame, ChannelsAboveTwoAreNeverTouched)
{
    Frame f;
    auto s = frameOnly();
    s.input = -12.0f;
    juce::AudioBuffer<float> b (3, f.blockSize);
    test::fillNoise (b, 0.5f);
    juce::AudioBuffer<float> copy;
    copy.makeCopyOf (b);
    f.chain.process (b, s);
    for (int i = 0; i < f.blockSize; ++i)
        ASSERT_EQ (b.getSample (2, i), copy.getSample (2, i));
}
