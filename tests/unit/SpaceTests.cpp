/*
 * Exercises the reverb and delay sends and the short verb and chorus, first as bare arithmetic in
 * SpaceMath, then as sound. Most audio tests build settings with one send at full return, push a
 * known signal through a new VocalChain with render, and subtract the input so that the wet part
 * remains. That works because the chain passes the dry signal unchanged under the bare settings.
 * The tail and click tests at the end run the whole CorvaneProcessor instead, since they depend on
 * presets and on behaviour over long silences. Sample positions written as literals assume the
 * shared 44.1 kHz rate.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/VocalChain.h"
#include "plugin/CorvaneProcessor.h"
#include "presets/FactoryPresets.h"
#include "ProcessorHelpers.h"
#include "engine/dsp/SpaceMath.h"

#include <complex>
#include <functional>
#include <memory>

using namespace corvane;

namespace
{
// Expected positions below are worked out by hand for this rate, such as 2205 samples for 50 ms
// and 11025 for 250 ms, so changing it means recomputing them.
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

// Bare settings with one send on at its full return.
ChainSettings onlySend (bool ChainSettings::*on, float ChainSettings::*level)
{
    auto s = test::bareSettings();
    s.*on = true;
    // Full return is unity gain: the delay tests expect the first echo of a unit impulse to read
    // exactly 1.0.
    s.*level = 10.0f;
    return s;
}

ChainSettings reverbSend (float preDelay = 0.0f, float width = 100.0f)
{
    auto s = onlySend (&ChainSettings::revOn, &ChainSettings::revReturn);
    s.revPreDelay = preDelay;
    s.revWidth = width;
    return s;
}

// Division 3 is 1/8. Tests that leave the tempo alone expect its echo at 11025 samples, which is
// half a beat at 120 bpm, so they rely on the bare settings giving that tempo.
ChainSettings delaySend (int division = 3, float feedback = 0.0f)
{
    auto s = onlySend (&ChainSettings::dlyOn, &ChainSettings::dlyReturn);
    s.dlyTime = division;
    s.dlyFeedback = feedback;
    return s;
}

// Runs a signal through a freshly prepared chain in host blocks; settingsFor gives each block's settings.
juce::AudioBuffer<float> render (juce::AudioBuffer<float> signal, const std::function<ChainSettings (int block)>& settingsFor)
{
    // A new chain for each call means no tail, delay line or glide carries over from an earlier
    // render, so two renders differ only through their signals and settings.
    auto chain = std::make_unique<VocalChain>();
    chain->prepare (rate, blockSize);
    const int channels = signal.getNumChannels();
    // k counts blocks, not samples, so a settings change can fall only on a multiple of 512
    // samples.
    for (int start = 0, k = 0; start < signal.getNumSamples(); start += blockSize, ++k)
    {
        // The last block may be short: 36000 samples make 70 full blocks and one of 160.
        const int n = juce::jmin (blockSize, signal.getNumSamples() - start);
        // The view points into signal, so the chain writes its output over the by-value copy that
        // is returned. In mono the second pointer is null and the view has one channel.
        float* ptrs[2] = { signal.getWritePointer (0, start), channels > 1 ? signal.getWritePointer (1, start) : nullptr };
        juce::AudioBuffer<float> view (ptrs, channels, n);
        chain->process (view, settingsFor (k));
    }
    return signal;
}

juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& signal, const ChainSettings& s)
{
    // Passing the const reference on copies the buffer into the other overload's parameter. The
    // caller's signal stays as it was and can still be subtracted from the result.
    return render (signal, [&] (int) { return s; });
}

juce::AudioBuffer<float> impulse (int channels, int length, int onlyChannel = -1)
{
    // A negative onlyChannel puts the click in every channel; otherwise the other channels stay
    // silent, which shows where a send moves the signal.
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    for (int ch = 0; ch < channels; ++ch)
        if (onlyChannel < 0 || ch == onlyChannel)
            b.setSample (ch, 0, 1.0f);
    return b;
}

juce::AudioBuffer<float> minus (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The result takes its size from a, so b needs at least as many channels and samples.
    juce::AudioBuffer<float> d (a);
    for (int ch = 0; ch < d.getNumChannels(); ++ch)
        d.addFrom (ch, 0, b, ch, 0, d.getNumSamples(), -1.0f);
    return d;
}

int firstNonZero (const juce::AudioBuffer<float>& b, int ch, int from = 0)
{
    // The comparison is exact, so even the faintest output counts. Callers pass from = 1 to step
    // over the dry impulse at sample 0, and -1 means that nothing was found.
    for (int i = from; i < b.getNumSamples(); ++i)
        if (b.getSample (ch, i) != 0.0f)
            return i;
    return -1;
}

float energy (const juce::AudioBuffer<float>& b, int ch, int start, int end)
{
    // The range is half open, so adjoining windows share no sample. Summing in double keeps small
    // squares from being lost beside large ones.
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return (float) sum;
}

// Magnitude of one frequency over a window of a channel.
float magnitudeAt (const juce::AudioBuffer<float>& b, int ch, int start, int end, double hz)
{
    // One bin of a Fourier transform at a frequency of choice. The sum is not divided by the
    // window length, so compare values only over the same window. Counting the phase from sample 0
    // instead of from start merely rotates the sum, which abs ignores.
    std::complex<double> sum;
    for (int i = start; i < end; ++i)
        sum += (double) b.getSample (ch, i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz * i / rate);
    return (float) std::abs (sum);
}
} // namespace

//==============================================================================
TEST (SpaceMath, PreDelaySnapsToTheNearestBeatFraction)
{
    struct Case
    {
        float ms;
        bool sync;
        double bpm;
        float expected;
    };
    // A beat at 120 bpm is 500 ms, so 40 ms goes to 1/16 beat (31.25, 8.75 away) and not 1/8
    // (62.5, 22.5 away). 250 ms would be half a beat but stops at a quarter, 125 ms. At the short
    // end 0.5 ms becomes no delay, while 1 ms is raised to 1/32 beat, 15.625 ms.
    const Case cases[] = {
        { 40.0f, true, 120.0, 31.25f },
        { 250.0f, true, 120.0, 125.0f },
        { 46.875f, true, 120.0, 31.25f }, // exact tie keeps the shorter
        { 0.5f, true, 120.0, 0.0f },
        { 1.0f, true, 120.0, 15.625f },
        { 250.0f, true, 20.0, 250.0f }, // acts as 30 bpm (20 would give 187.5)
        { 40.0f, true, 400.0, 50.0f },  // acts as 300 bpm (400 would give 37.5)
        { 40.0f, false, 120.0, 40.0f },
        { 0.0f, false, 120.0, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (SpaceMath::preDelayMs (c.ms, c.sync, c.bpm), c.expected) << c.ms << " ms at " << c.bpm;

    EXPECT_FLOAT_EQ (SpaceMath::preDelaySamples (50.0f, rate), 2205.0f);
    // Two seconds would be 88200 samples; the length is held to 0.99 s, 43659 samples.
    EXPECT_FLOAT_EQ (SpaceMath::preDelaySamples (2000.0f, rate), 0.99f * 44100.0f);
}

TEST (SpaceMath, DecayMapsToRoomSizeAndTypesAdjustIt)
{
    // Room size follows the logarithm of the decay, from 0.3 at 0.2 s to 0.98 at 10 s. For 2.3 s
    // the position is ln(11.5) / ln(50) = 0.6243, and 0.3 + 0.6243 * 0.68 = 0.7245. Decays outside
    // that span take the value at its nearer end.
    EXPECT_NEAR (SpaceMath::roomSizeForDecay (0.2f), 0.3f, 1e-6f);
    EXPECT_NEAR (SpaceMath::roomSizeForDecay (10.0f), 0.98f, 1e-6f);
    EXPECT_NEAR (SpaceMath::roomSizeForDecay (2.3f), 0.7245f, 1e-4f);
    EXPECT_NEAR (SpaceMath::roomSizeForDecay (0.01f), 0.3f, 1e-6f);
    EXPECT_NEAR (SpaceMath::roomSizeForDecay (30.0f), 0.98f, 1e-6f);

    struct Case
    {
        int type;
        float decay;
        float room, damping;
    };
    // Room scales the size by 0.85 (0.98 becomes 0.833). Plate adds 0.02 and is then capped at
    // 0.98, so the cap shows at 10 s but not at 2.3 s, where 0.7245 becomes 0.7445. The type -1
    // case lands on Plate too: 0.3 + 0.02 = 0.32.
    const Case cases[] = {
        { 0, 10.0f, 0.98f, 0.15f },  // Cave
        { 1, 10.0f, 0.98f, 0.35f },  // Hall
        { 2, 10.0f, 0.833f, 0.6f },  // Room
        { 3, 10.0f, 0.98f, 0.05f },  // Plate, capped
        { 3, 2.3f, 0.7445f, 0.05f }, // Plate below the cap
        { 7, 10.0f, 0.98f, 0.05f },  // unknown index is Plate
        { -1, 0.2f, 0.32f, 0.05f },
    };
    for (const auto& c : cases)
    {
        auto s = test::bareSettings();
        s.revType = c.type;
        s.revDecay = c.decay;
        const auto p = SpaceMath::reverbParameters (s);
        EXPECT_NEAR (p.roomSize, c.room, 1e-4f) << "type " << c.type;
        EXPECT_FLOAT_EQ (p.damping, c.damping) << "type " << c.type;
        // juce::Reverb multiplies its wet level by 3, so on that scale one third is unity and the
        // return control alone sets the loudness. The dry level has to be zero because the send
        // adds its output to a dry signal that is already there.
        EXPECT_FLOAT_EQ (p.wetLevel, 1.0f / 3.0f);
        EXPECT_EQ (p.dryLevel, 0.0f);
        EXPECT_EQ (p.freezeMode, 0.0f);
    }

    // The reverb receives the width as a fraction that stops at 1, so 200 % passes the same value
    // as 100 %. The excess is left to the mid/side stage, checked in
    // WidthAboveFullScalesOnlyTheSide.
    for (auto [width, passed] : { std::pair { 0.0f, 0.0f }, { 50.0f, 0.5f }, { 100.0f, 1.0f }, { 200.0f, 1.0f } })
    {
        auto s = test::bareSettings();
        s.revWidth = width;
        EXPECT_FLOAT_EQ (SpaceMath::reverbParameters (s).width, passed) << width;
    }
}

TEST (SpaceMath, ShortVerbAndChorusAmounts)
{
    // Unlike the send reverb, this one keeps a dry part: juce::Reverb doubles its dry level, so
    // 0.5 is unity on that scale. Only the wet level is shown to follow the amount, linearly: 50
    // gives half of 0.33.
    const auto p = SpaceMath::shortVerbParameters (100.0f);
    EXPECT_FLOAT_EQ (p.wetLevel, 0.33f);
    EXPECT_FLOAT_EQ (p.dryLevel, 0.5f);
    EXPECT_FLOAT_EQ (p.roomSize, 0.35f);
    EXPECT_FLOAT_EQ (p.damping, 0.5f);
    EXPECT_FLOAT_EQ (p.width, 1.0f);
    EXPECT_FLOAT_EQ (SpaceMath::shortVerbParameters (50.0f).wetLevel, 0.165f);

    // The mix is half the amount as a fraction, so the top of the control is an even blend of dry
    // and chorus.
    EXPECT_FLOAT_EQ (SpaceMath::vocalChorusMix (100.0f), 0.5f);
    EXPECT_FLOAT_EQ (SpaceMath::vocalChorusMix (40.0f), 0.2f);
}

TEST (SpaceMath, DelayTimeFollowsDivisionAndClampedTempo)
{
    struct Case
    {
        int division;
        double bpm;
        float samples;
    };
    // A beat at 120 bpm is 22050 samples; 1/8 is 0.5 of it, 1/4D 1.5, 1/4T two thirds and 1/16D
    // 0.375. The last gives 8268.75, so fractions of a sample must survive. Tempo is held to 30 to
    // 300 bpm: at 300 a beat is 8820 samples.
    const Case cases[] = {
        { 3, 120.0, 11025.0f },  // 1/8
        { 1, 120.0, 33075.0f },  // 1/4D
        { 2, 120.0, 14700.0f },  // 1/4T
        { 1, 30.0, 132300.0f },  // 1/4D at the slowest tempo: 3 s
        { 1, 20.0, 132300.0f },  // 20 acts as 30
        { 0, 400.0, 8820.0f },   // 400 acts as 300
        { -4, 120.0, 22050.0f }, // index clamped to 1/4
        { 12, 120.0, 8268.75f }, // index clamped to 1/16D
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (SpaceMath::delayTimeSamples (c.division, c.bpm, rate), c.samples) << c.division << " at " << c.bpm;
}

//==============================================================================
TEST (ReverbSend, PreDelayMovesTheFirstOutputByExactlyItsLength)
{
    const auto in = impulse (2, 8192);
    const auto direct = minus (render (in, reverbSend (0.0f)), in);
    const auto delayed = minus (render (in, reverbSend (50.0f)), in);

    for (int ch = 0; ch < 2; ++ch)
    {
        const int first = firstNonZero (direct, ch, 1);
        // Stops here if the reverb is silent, since -1 would make the expected position below
        // meaningless.
        ASSERT_GT (first, 0);
        // 50 ms is a whole 2205 samples, so the onset can be compared exactly, without allowing
        // for interpolation.
        EXPECT_EQ (firstNonZero (delayed, ch, 1), first + 2205) << ch;
    }
}

TEST (ReverbSend, WidthAboveFullScalesOnlyTheSide)
{
    juce::AudioBuffer<float> in (2, 8192);
    test::fillNoise (in, 0.5f, 7);
    const auto reference = minus (render (in, reverbSend (0.0f, 100.0f)), in);

    // Below 100 % the reverb narrows itself; above, the mid/side stage widens. Mid never changes.
    for (auto [width, sideFactor] : { std::pair { 50.0f, 0.5f }, { 150.0f, 1.5f }, { 200.0f, 2.0f } })
    {
        // In juce::Reverb a width of 0.5 mixes the two sides with weights 0.75 and 0.25. Their sum
        // stays 1, which keeps the mid, and their difference is 0.5, which halves the side.
        const auto wet = minus (render (in, reverbSend (0.0f, width)), in);
        float worstMid = 0.0f, worstSide = 0.0f, sidePeak = 0.0f;
        for (int i = 2048; i < in.getNumSamples(); ++i) // past the framework's 10 ms parameter glide
        {
            const float l0 = reference.getSample (0, i), r0 = reference.getSample (1, i);
            const float l = wet.getSample (0, i), r = wet.getSample (1, i);
            // Mid and side are taken as plain sums and differences without halving; the factor
            // between two renders is the same either way.
            worstMid = juce::jmax (worstMid, std::abs ((l + r) - (l0 + r0)));
            worstSide = juce::jmax (worstSide, std::abs ((l - r) - sideFactor * (l0 - r0)));
            sidePeak = juce::jmax (sidePeak, std::abs (l0 - r0));
        }
        // Without a clear side signal in the reference, the side comparison would pass on silence.
        EXPECT_GT (sidePeak, 0.01f);
        EXPECT_LT (worstMid, 1e-4f) << width;
        EXPECT_LT (worstSide, 1e-4f) << width;
    }
}

TEST (ReverbSend, MonoRunsTheMonoPathWithoutWidthStage)
{
    juce::AudioBuffer<float> in (1, 8192);
    test::fillNoise (in, 0.5f, 3);
    const auto normal = render (in, reverbSend (0.0f, 100.0f));
    const auto wide = render (in, reverbSend (0.0f, 200.0f));

    EXPECT_TRUE (test::allFinite (normal));
    // Shows that the reverb really sounds in mono, so the sample-by-sample match that follows is
    // not just two copies of the dry input.
    EXPECT_GT (energy (minus (normal, in), 0, 2048, 8192), 1.0f);
    for (int i = 0; i < in.getNumSamples(); ++i)
        ASSERT_EQ (normal.getSample (0, i), wide.getSample (0, i)) << i;
}

TEST (Sends, ReverbAndDelayTakeTheSameSignalAndNeitherHearsTheOther)
{
    juce::AudioBuffer<float> in (2, 16384);
    test::fillNoise (in, 0.3f, 5);
    auto both = reverbSend (10.0f);
    both.dlyOn = true;
    both.dlyReturn = 10.0f;
    both.dlyFeedback = 40.0f;
    // Copied from both, so the delay has identical settings in the two renders and differences can
    // come only from the reverb.
    auto delayOnly = both;
    delayOnly.revOn = false;

    const auto reverbWet = minus (render (in, reverbSend (10.0f)), in);
    const auto delayWet = minus (render (in, delayOnly), in);
    const auto bothWet = minus (render (in, both), in);

    // If the sends are independent, the combined wet signal is the sum of the separate ones. The
    // render runs to 16384 samples, past the first echo at 11025, so a reverb fed by the delay
    // would leave a remainder there. The small tolerance covers rounding in the additions and
    // subtractions.
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (bothWet.getSample (ch, i) - reverbWet.getSample (ch, i) - delayWet.getSample (ch, i)));
    EXPECT_LT (worst, 1e-5f);
}

//==============================================================================
// A paused send passes the signal untouched and resumes from its stored state: the output after
// the pause is exactly what an unpaused run gave at the point the pause began.
TEST (Sends, PausedSendPassesSignalAndKeepsItsState)
{
    struct Case
    {
        const char* name;
        ChainSettings on;
        std::function<void (ChainSettings&)> pause;
    };
    // Each send is paused in two ways, by its switch and by a return too low to matter; both must
    // freeze the state and not clear it.
    const Case cases[] = {
        { "reverb return 0.01", reverbSend(), [] (ChainSettings& s) { s.revReturn = 0.01f; } },
        { "reverb off", reverbSend(), [] (ChainSettings& s) { s.revOn = false; } },
        { "delay return 0.01", delaySend (3, 60.0f), [] (ChainSettings& s) { s.dlyReturn = 0.01f; } },
        { "delay off", delaySend (3, 60.0f), [] (ChainSettings& s) { s.dlyOn = false; } },
    };

    // Four blocks are 2048 samples, so the click is still inside the delay line when the pause
    // begins. The 60 blocks after it are long enough for the repeats at 11025 and 22050 to come
    // out.
    constexpr int played = 4, paused = 20, after = 60;
    for (const auto& c : cases)
    {
        // The reference has no gap: the same click, then silence, for the played and after blocks
        // only.
        const auto unpaused = render (impulse (2, (played + after) * blockSize), c.on);

        juce::AudioBuffer<float> in (2, (played + paused + after) * blockSize);
        in.clear();
        in.setSample (0, 0, 1.0f);
        in.setSample (1, 0, 1.0f);
        // Noise rather than silence during the pause: if the paused send still took in signal, the
        // noise would turn up in the tail after resuming.
        juce::AudioBuffer<float> pauseNoise (2, paused * blockSize);
        test::fillNoise (pauseNoise, 0.3f, 11);
        for (int ch = 0; ch < 2; ++ch)
            in.copyFrom (ch, played * blockSize, pauseNoise, ch, 0, paused * blockSize);

        auto pausedSettings = c.on;
        c.pause (pausedSettings);
        const auto out = render (in, [&] (int k) { return k >= played && k < played + paused ? pausedSettings : c.on; });

        float worstPass = 0.0f, worstResume = 0.0f, tail = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < paused * blockSize; ++i)
                worstPass = juce::jmax (worstPass, std::abs (out.getSample (ch, played * blockSize + i) - pauseNoise.getSample (ch, i)));
            for (int i = 0; i < after * blockSize; ++i)
            {
                // The same moment of the tail lies 20 blocks later in the paused render, so the
                // two indices differ by paused * blockSize.
                const float expected = unpaused.getSample (ch, played * blockSize + i);
                worstResume = juce::jmax (worstResume, std::abs (out.getSample (ch, (played + paused) * blockSize + i) - expected));
                tail = juce::jmax (tail, std::abs (expected));
            }
        }
        EXPECT_EQ (worstPass, 0.0f) << c.name;
        // Guards the exact comparison with zero against a tail that was silent in both renders.
        EXPECT_GT (tail, 0.01f) << c.name;
        EXPECT_EQ (worstResume, 0.0f) << c.name;
    }
}

//==============================================================================
TEST (DelaySend, FirstBlockStartsAtTheTargetWithOneCleanEchoWithoutFeedback)
{
    struct Case
    {
        int division;
        double bpm;
        int echoAt;
    };
    for (const auto& c : { Case { 3, 120.0, 11025 }, Case { 1, 120.0, 33075 }, Case { 1, 30.0, 132300 } })
    {
        auto s = delaySend (c.division, 0.0f);
        s.bpm = c.bpm;
        // Twice the echo position plus a margin, so an unwanted second repeat at 2 * echoAt would
        // fall within the render. If the delay time glided to its target from elsewhere, the first
        // echo would miss its place.
        const auto out = render (impulse (2, 2 * c.echoAt + 4096), s);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (out.getSample (ch, c.echoAt), 1.0f) << c.echoAt;
            // The sum starts at 1 to leave out the dry impulse; the echo itself contributes 1.0
            // squared, which is taken off.
            const float rest = energy (out, ch, 1, out.getNumSamples()) - 1.0f;
            EXPECT_EQ (rest, 0.0f) << c.echoAt;
        }
    }
}

TEST (DelaySend, DivisionChangeGlidesOverTwoHundredMilliseconds)
{
    // 1/8 (11025 samples) to 1/16 (5512.5) at sample 5120. A jump would release the impulse at
    // 5513; a 200 ms glide reads it when t = 11025 - 0.625 (t - 5120), near 8753.
    constexpr int changeBlock = 10;
    auto before = delaySend (3);
    auto afterChange = delaySend (6);
    const auto out = render (impulse (1, 16384), [&] (int k) { return k < changeBlock ? before : afterChange; });

    const int echo = firstNonZero (out, 0, 1);
    EXPECT_NEAR (echo, 8753, 3);
    // The gliding read position falls between samples, so interpolation can spread the click over
    // neighbours. These four samples must hold all of it, and with no feedback nothing may follow.
    EXPECT_GT (energy (out, 0, echo, echo + 4), 0.01f);
    EXPECT_EQ (energy (out, 0, echo + 4, out.getNumSamples()), 0.0f);
}

TEST (DelaySend, PingPongSumsTheInputToTheLeftAndAlternates)
{
    // The click enters on the right alone, so whatever appears on the left has been moved there by
    // the delay.
    const auto out = render (impulse (2, 36000, 1), delaySend (3, 50.0f));
    auto s = delaySend (3, 50.0f);
    s.dlyPingPong = true;
    const auto pp = render (impulse (2, 36000, 1), s);

    // The line's left side gets the average of the inputs, (0 + 1) / 2 = 0.5. Its repeats then
    // fall on the right at 22050 and on the left at 33075, with silence on each side in between.
    EXPECT_EQ (pp.getSample (0, 11025), 0.5f);
    EXPECT_EQ (energy (pp, 0, 1, 11025), 0.0f);
    EXPECT_EQ (energy (pp, 0, 11026, 33075), 0.0f);
    EXPECT_EQ (energy (pp, 1, 1, 22050), 0.0f);
    // Half feedback brings the second echo to about 0.25 and the third to about 0.125. The
    // feedback filters spread them over time, so energy over a window is checked instead of a
    // single sample.
    EXPECT_GT (energy (pp, 1, 22050, 24000), 0.01f);
    EXPECT_GT (energy (pp, 0, 33075, 36000), 0.001f);

    // Without ping-pong the right input stays on the right.
    EXPECT_EQ (energy (out, 0, 0, 36000), 0.0f);
    EXPECT_EQ (out.getSample (1, 11025), 1.0f);
}

TEST (DelaySend, MonoReturnsTheAverageOfBothLineChannels)
{
    for (auto [pingPong, level] : { std::pair { false, 1.0f }, { true, 0.5f } })
    {
        auto s = delaySend (3, 0.0f);
        s.dlyPingPong = pingPong;
        // Both line channels carry the click without ping-pong, so their average is 1. With it the
        // first echo sits on the left only, and (1 + 0) / 2 gives 0.5.
        const auto out = render (impulse (1, 12000), s);
        EXPECT_EQ (out.getSample (0, 11025), level) << pingPong;
    }
}

TEST (DelaySend, LofiBandLimitsTheRepeatsAfterTheFirst)
{
    // High feedback keeps the second repeat, near 22050, strong enough to measure; the third, at
    // 33075, lies beyond the 30000 samples rendered.
    auto normal = delaySend (3, 80.0f);
    auto lofi = normal;
    lofi.dlyLofi = true;
    const auto a = render (impulse (2, 30000), normal);
    const auto b = render (impulse (2, 30000), lofi);

    // Level relative to 1 kHz in the same window, which cancels the feedback gain. A click has a
    // flat spectrum, so an unfiltered repeat gives about 1. The windows are much wider than an
    // echo, which leaves room for the wow to shift it.
    auto tilt = [] (const juce::AudioBuffer<float>& x, int start, int end, double hz) { return magnitudeAt (x, 0, start, end, hz) / magnitudeAt (x, 0, start, end, 1000.0); };

    // First repeat: unfiltered in both modes.
    EXPECT_GT (tilt (b, 9000, 16000, 6000.0), 0.8f);
    EXPECT_GT (tilt (b, 9000, 16000, 200.0), 0.8f);

    // Second repeat: 120 Hz to 9 kHz normally, 450 Hz to 2.8 kHz in lofi.
    EXPECT_GT (tilt (a, 16000, 28000, 6000.0), 0.8f);
    EXPECT_GT (tilt (a, 16000, 28000, 200.0), 0.8f);
    EXPECT_LT (tilt (b, 16000, 28000, 6000.0), 0.35f);
    EXPECT_LT (tilt (b, 16000, 28000, 200.0), 0.3f);

    // The wow moves the echo off the grid.
    EXPECT_NE (firstNonZero (b, 0, 1), 11025);
}

//==============================================================================
TEST (ColourSpace, ShortVerbAndChorusRunOnlyAboveTheirFloor)
{
    struct Case
    {
        const char* name;
        std::function<void (ChainSettings&)> set;
        bool changes;
    };
    // The floor lies above 0.5 and no higher than 1. The switch cases use an amount of 100, so
    // that the switch alone is what silences the effect.
    const Case cases[] = {
        { "short verb 0.5", [] (ChainSettings& s) { s.shortVerb = 0.5f; }, false },
        { "short verb 1", [] (ChainSettings& s) { s.shortVerb = 1.0f; }, true },
        { "short verb switch off", [] (ChainSettings& s) { s.shortVerb = 100.0f; s.shortVerbOn = false; }, false },
        { "short verb colour off", [] (ChainSettings& s) { s.shortVerb = 100.0f; s.colorOn = false; }, false },
        { "chorus 0.5", [] (ChainSettings& s) { s.chorus = 0.5f; }, false },
        { "chorus 1", [] (ChainSettings& s) { s.chorus = 1.0f; }, true },
        { "chorus switch off", [] (ChainSettings& s) { s.chorus = 100.0f; s.chorusOn = false; }, false },
        { "chorus colour off", [] (ChainSettings& s) { s.chorus = 100.0f; s.colorOn = false; }, false },
    };

    for (int channels : { 1, 2 })
    {
        juce::AudioBuffer<float> in (channels, 8192);
        test::fillSine (in, rate, 440.0, 0.5f);
        for (const auto& c : cases)
        {
            auto s = test::bareSettings();
            // Everything needed is on before c.set runs, so each case alters only what it names.
            // The amounts must be neutral in the bare settings, or the unchanged cases would fail.
            s.colorOn = s.chorusOn = s.shortVerbOn = true;
            c.set (s);
            const auto out = render (in, s);
            ASSERT_TRUE (test::allFinite (out));
            float diff = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                diff = juce::jmax (diff, minus (out, in).getMagnitude (ch, 0, in.getNumSamples()));
            if (c.changes)
                EXPECT_GT (diff, 1e-4f) << c.name << ", " << channels << " ch";
            else
                EXPECT_EQ (diff, 0.0f) << c.name << ", " << channels << " ch";
        }
    }
}

namespace
{
// A loud note, then silence: when the output's last sample above -120 dBFS comes, and from
// which sample on it is exact zeros to the end (-1: never).
struct TailEnd
{
    int lastAudible = 0, zeroFrom = -1;
};

TailEnd renderTail (const juce::String& preset, double sampleRate, int channels, float level, double silenceSeconds)
{
    CorvaneProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    // The layout is set before prepareToPlay, because the processor is prepared for the channel
    // count it has at that point.
    p.setBusesLayout (layout);
    p.getPresetManager().loadPreset (preset);
    p.prepareToPlay (sampleRate, 512);

    TailEnd end;
    juce::AudioBuffer<float> b (channels, 512);
    juce::MidiBuffer midi;
    const int note = (int) (0.5 * sampleRate), total = note + (int) (silenceSeconds * sampleRate);
    // Blocks are filled whole, so the note runs on to a block boundary: at 44.1 kHz it ends at
    // 22528 and not at 22050.
    for (int start = 0; start < total; start += 512)
    {
        b.clear();
        if (start < note)
            test::fillSine (b, sampleRate, 440.0, level, start);
        p.processBlock (b, midi);
        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < channels; ++ch)
            {
                const float v = std::abs (b.getSample (ch, i));
                if (v >= 1.0e-6f)
                    end.lastAudible = start + i;
                // Any later nonzero sample cancels the run of zeros, so a value left at the end
                // means silence that lasted to the last block. A brief zero crossing in the note
                // does not count.
                if (v != 0.0f)
                    end.zeroFrom = -1;
                else if (end.zeroFrom < 0)
                    end.zeroFrom = start + i;
            }
    }
    return end;
}
} // namespace

// The reverbs' networks round their recursions to a fixed step, so their tails used to end in
// a faint tone that never died. Now every preset falls to exact zeros soon after its tail has
// gone below -120 dBFS (or has stopped falling), at any rate and level, and stays there.
TEST (Sends, TailsEndInExactZerosAfterTheInputFallsSilent)
{
    // The quiet run, at 0.05, checks that the tail's end does not depend on a loud input.
    const std::tuple<double, int, float> runs[] = { { 44100.0, 2, 0.9f }, { 48000.0, 1, 0.9f }, { 96000.0, 2, 0.05f } };
    for (const auto& preset : getFactoryPresets())
        for (const auto& [sampleRate, channels, level] : runs)
        {
            SCOPED_TRACE (preset.name + " at " + juce::String (sampleRate) + " Hz, " + juce::String (channels) + " channel(s)");
            const auto end = renderTail (preset.name, sampleRate, channels, level, 30.0);
            // Must stop here: -1 would satisfy both upper limits below.
            ASSERT_GE (end.zeroFrom, 0) << "never exact zeros";
            EXPECT_LE ((end.zeroFrom - end.lastAudible) / sampleRate, 1.0);
            // Counted from the start of the render, so the half-second note is included in the 18
            // s.
            EXPECT_LE (end.zeroFrom / sampleRate, 18.0);
        }
}

// The gate waits out the pre-delay: a click's reverb comes a quarter of a second later.
TEST (Sends, ALongPreDelayStillBringsTheTailOfAClick)
{
    CorvaneProcessor p;
    p.getPresetManager().loadPreset ("Init");
    // With the other modules off and the mix at full, what is heard late can be put down to the
    // reverb.
    for (const auto& [id, value] : { std::pair { "compOn", 0.0f }, { "eqOn", 0.0f }, { "colorOn", 0.0f }, { "dlyOn", 0.0f },
                                     { "revReturn", 10.0f }, { "revPreDelay", 250.0f }, { "mix", 100.0f } })
        test::setValue (p, id, value);
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    juce::MidiBuffer midi;
    float late = 0.0f;
    for (int k = 0; k < 48000 / 64; ++k)
    {
        b.clear();
        if (k == 0)
            b.setSample (0, 0, 1.0f), b.setSample (1, 0, 1.0f);
        p.processBlock (b, midi);
        // The click is in block 0 and the pre-delay lasts 12000 samples, so the chain sees silence
        // for about 187 blocks before the reverb answers. If the gate closed in that time, this
        // window, blocks 226 to 374, would stay empty.
        if (k * 64 > 14400 && k * 64 < 24000) // 300 to 500 ms
            late = juce::jmax (late, b.getMagnitude (0, 0, 64));
    }
    EXPECT_GT (late, 1.0e-3f);
}
