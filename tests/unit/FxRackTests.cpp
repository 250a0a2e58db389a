/*
 * Feeds known signals (noise, constants, ramps, an impulse, a sine) through an effects rack and
 * compares the result with the dry input or with values worked out by hand. Each test fills an
 * FxSettings and passes it with every call, and the rack overwrites the buffer, so a test that
 * needs the dry signal copies it first. Oscillator phases, hold counters and delay lines live in
 * the rack and run on from call to call. Tests therefore build a new Rack where the starting state
 * matters, and keep one across blocks where continuity is what they check.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/FxRack.h"
#include "engine/Parameters.h"

using namespace corvane;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Rack
{
    // Prepares the rack before any audio reaches it, for two channels even when a test later sends
    // one. A smaller maxBlock lets a test send blocks longer than the rack was prepared for.
    explicit Rack (double sampleRate = rate, int maxBlock = blockSize)
    {
        rack.prepare ({ sampleRate, (juce::uint32) maxBlock, 2 });
    }

    // Takes the channel and sample counts from the buffer, so a block of any size goes through in
    // one call, even one longer than blockSize.
    void inserts (juce::AudioBuffer<float>& b, const FxSettings& fx, double bpm = 120.0)
    {
        rack.processInserts (b, b.getNumChannels(), b.getNumSamples(), fx, bpm);
    }

    // Feeds a long buffer through the widener in engine-sized blocks.
    void widen (juce::AudioBuffer<float>& b, const FxSettings& fx)
    {
        for (int start = 0; start < b.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, b.getNumSamples() - start);
            // The slice refers to the caller's samples, so the rack writes straight into b. A mono
            // buffer has no second channel to point at, hence the null pointer.
            float* chans[2] = { b.getWritePointer (0, start), b.getNumChannels() > 1 ? b.getWritePointer (1, start) : nullptr };
            juce::AudioBuffer<float> slice (chans, b.getNumChannels(), n);
            rack.processStereoImage (slice, b.getNumChannels(), n, fx, 120.0);
        }
    }

    FxRack rack;
};

juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);
    return b;
}

// Stereo noise within +/-0.8. The same seed gives the same samples, so a test can be repeated
// exactly.
juce::AudioBuffer<float> stereoNoise (int samples, int seed = 3)
{
    juce::AudioBuffer<float> b (2, samples);
    test::fillNoise (b, 0.8f, seed);
    // decorrelate the channels so that width and Haas have something to act on
    juce::Random r (seed + 100);
    for (int i = 0; i < samples; ++i)
        b.setSample (1, i, 0.8f * (2.0f * r.nextFloat() - 1.0f));
    return b;
}

// Compares bytes, not values, so even a zero that changed its sign counts as a difference. b needs
// at least the channels and samples of a.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// Compares sample i of a with sample i - offset of b, so a delayed output can be lined up with its
// input. start must be at least offset, or the index into b turns negative.
float maxDifference (const juce::AudioBuffer<float>& a, int chA, const juce::AudioBuffer<float>& b, int chB, int start = 0, int offset = 0)
{
    float d = 0.0f;
    for (int i = start; i < a.getNumSamples(); ++i)
        d = juce::jmax (d, std::abs (a.getSample (chA, i) - b.getSample (chB, i - offset)));
    return d;
}

// Finds the largest magnitude in [from, to). The strict comparison keeps the earliest sample when
// several are equally large.
int peakIndex (const juce::AudioBuffer<float>& b, int ch, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (b.getSample (ch, i)) > std::abs (b.getSample (ch, best)))
            best = i;
    return best;
}

// Adds the samples in [from, to). For an impulse smeared over several samples by interpolation or
// filtering, the sum gives the total gain where the peak alone would read low.
float sum (const juce::AudioBuffer<float>& b, int ch, int from, int to)
{
    float s = 0.0f;
    for (int i = from; i < to; ++i)
        s += b.getSample (ch, i);
    return s;
}

// Every setting of every effect in the rack moved to the end of its travel, every effect's own
// switch still off.
template <typename... Effects>
FxSettings everythingOff (std::tuple<Effects...>*)
{
    // The tuple pointer exists to let the compiler deduce the list of effects. It is not
    // dereferenced, so a null pointer will do.
    ChainSettings s;
    auto moveAll = [&s] (const auto& rows, const juce::String& onParameter) {
        for (const auto& row : rows)
            if (onParameter != row.id)
                row.field.write (s, row.kind == ParamKind::toggle   ? 1.0f
                                    : row.kind == ParamKind::choice ? (float) (choiceNames (row.list).size() - 1)
                                                                    : row.end);
    };
    (moveAll (Effects::parameters, Effects::card().onParameter), ...);
    // By now the fold has run moveAll once per effect. Toggles went to 1, choices to their last
    // index (a list of 8 names gives 7) and other rows to their end value, while each effect's own
    // switch was skipped and keeps its default.
    return s.fx;
}
} // namespace

TEST (FxRack, EverySwitchOffLeavesTheBufferBitForBit)
{
    // One rack serves both channel counts and all blocks, so state left by an earlier block would
    // also show up as a changed bit.
    Rack r;
    const auto fx = everythingOff (static_cast<FxRack::Shown*> (nullptr));
    for (int channels : { 1, 2 })
    {
        juce::AudioBuffer<float> b (channels, blockSize);
        for (int block = 0; block < 4; ++block)
        {
            // The seed differs for every pass, 10 to 13 in mono and 20 to 23 in stereo, so no
            // block repeats an earlier one.
            test::fillNoise (b, 0.9f, block + 10 * channels);
            juce::AudioBuffer<float> original (b);
            r.inserts (b, fx, 97.0);
            r.rack.processStereoImage (b, channels, blockSize, fx, 120.0);
            ASSERT_TRUE (identical (b, original)) << channels << " channels, block " << block;
        }
    }
}

TEST (FxRack, FrameworkEffectsAtMixZeroPassTheDrySignal)
{
    for (int which = 0; which < 3; ++which)
        for (int channels : { 1, 2 })
        {
            Rack r;
            FxSettings fx;
            // Just one of the three effects is on in each pass, so a failure points at a single
            // effect.
            fx.fxChorusOn = which == 0;
            fx.fxFlangerOn = which == 1;
            fx.fxPhaserOn = which == 2;
            fx.fxChorusMix = fx.fxFlangerMix = fx.fxPhaserMix = 0.0f;

            juce::AudioBuffer<float> b (channels, blockSize);
            float worst = 0.0f;
            for (int block = 0; block < 40; ++block) // the framework's mix ramp settles within 50 ms
            {
                test::fillNoise (b, 0.8f, block);
                juce::AudioBuffer<float> dry (b);
                r.inserts (b, fx);
                // Ten blocks of 512 samples are 5120 samples, about 107 ms at 48 kHz, which is
                // well past the ramp. The remaining 30 blocks are measured.
                if (block >= 10)
                    for (int ch = 0; ch < channels; ++ch)
                        worst = juce::jmax (worst, maxDifference (b, ch, dry, ch));
            }
            EXPECT_LT (worst, 1.0e-6f) << "effect " << which << ", " << channels << " channels";
        }
}

TEST (FxRack, BlocksLongerThanPreparedReachTheFrameworkEffectsInSlices)
{
    FxSettings fx;
    fx.fxChorusOn = fx.fxFlangerOn = fx.fxPhaserOn = true;

    // Both racks are prepared for 64 samples and start from the same state. One gets all 300
    // samples at once, the other gets four blocks of 64 and a last one of 44.
    Rack whole (rate, 64), sliced (rate, 64);
    juce::AudioBuffer<float> a (2, 300);
    test::fillNoise (a, 0.7f);
    juce::AudioBuffer<float> b (a);

    whole.inserts (a, fx);
    for (int start = 0; start < 300; start += 64)
    {
        const int n = juce::jmin (64, 300 - start);
        float* chans[2] = { b.getWritePointer (0, start), b.getWritePointer (1, start) };
        juce::AudioBuffer<float> slice (chans, 2, n);
        sliced.inserts (slice, fx);
    }
    // Bit equality holds only if the long block is cut at the same places as the loop above, with
    // modulation and delay state carried over each cut.
    EXPECT_TRUE (identical (a, b));
}

TEST (Tremolo, GainLaw)
{
    // The scopes below share these settings, so a value set in one stays in force until a later
    // one changes it. Each scope builds its own rack to start the oscillator afresh.
    FxSettings fx;
    fx.fxTremOn = true;

    { // depth 0: no change whatever the shape and stereo offset
        Rack r;
        fx.fxTremDepth = 0.0f;
        fx.fxTremShape = fx.fxTremStereo = 100.0f;
        juce::AudioBuffer<float> b = stereoNoise (blockSize);
        juce::AudioBuffer<float> original (b);
        r.inserts (b, fx);
        EXPECT_TRUE (identical (b, original));
    }

    fx.fxTremDepth = 100.0f;
    fx.fxTremShape = 0.0f;

    { // stereo 0: one gain for both channels, half gain on the first sample after reset
        Rack r;
        fx.fxTremStereo = 0.0f;
        // With a constant input of 1 the output samples are the gain itself.
        auto b = constant (2, blockSize, 1.0f);
        r.inserts (b, fx);
        EXPECT_EQ (b.getSample (0, 0), 0.5f);
        EXPECT_TRUE (std::memcmp (b.getReadPointer (0), b.getReadPointer (1), sizeof (float) * blockSize) == 0);
    }

    { // stereo 100: the right channel is open where the left is shut, and the reverse
        Rack r;
        fx.fxTremStereo = 100.0f;
        fx.fxTremRate = 5.0f;
        // 48000 / 5 = 9600 samples is one full cycle, so the buffer is sure to contain both the
        // lowest and the highest gain.
        const int cycle = (int) (rate / 5.0);
        auto b = constant (2, cycle, 1.0f);
        r.inserts (b, fx);
        const auto* l = b.getReadPointer (0);
        const auto* rt = b.getReadPointer (1);
        const auto leftMin = (int) (std::min_element (l, l + cycle) - l);
        const auto leftMax = (int) (std::max_element (l, l + cycle) - l);
        // The right channel is read at the index where the left has its extreme. A gain of 0 on
        // one side has to meet a gain of 1 on the other, which means half a cycle between them.
        EXPECT_NEAR (l[leftMin], 0.0f, 1.0e-6f);
        EXPECT_NEAR (rt[leftMin], 1.0f, 1.0e-6f);
        EXPECT_NEAR (l[leftMax], 1.0f, 1.0e-6f);
        EXPECT_NEAR (rt[leftMax], 0.0f, 1.0e-6f);

        // one channel: channel 0 only, with no offset, i.e. exactly the stereo left
        Rack m;
        auto mono = constant (1, cycle, 1.0f);
        m.inserts (mono, fx);
        EXPECT_TRUE (std::memcmp (mono.getReadPointer (0), l, sizeof (float) * (size_t) cycle) == 0);
    }
}

TEST (Tremolo, SyncedEighthAt120BpmRunsAtFourHzAcrossBlocks)
{
    Rack r;
    FxSettings fx;
    fx.fxTremOn = fx.fxTremSync = true;
    // At 120 bpm there are two beats a second, and an eighth note is half a beat, so one cycle
    // lasts 0.25 s or 12000 samples.
    fx.fxTremDiv = 5;      // "1/8"
    fx.fxTremRate = 11.0f; // ignored while synced
    fx.fxTremDepth = 100.0f;

    // One sample more than a cycle, so that index 12000, the start of the next cycle, can be read.
    // The phase has to run on over 24 blocks to get there.
    auto b = constant (1, 12001, 1.0f);
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, b.getNumSamples() - start);
        float* chans[1] = { b.getWritePointer (0, start) };
        juce::AudioBuffer<float> slice (chans, 1, n);
        r.inserts (slice, fx, 120.0);
    }
    // 4 Hz at 48 kHz: crest (gain 0) a quarter cycle in, trough (gain 1) at three quarters, back at 12000
    EXPECT_NEAR (b.getSample (0, 3000), 0.0f, 1.0e-5f);
    EXPECT_NEAR (b.getSample (0, 9000), 1.0f, 1.0e-5f);
    EXPECT_NEAR (b.getSample (0, 12000), 0.5f, 1.0e-5f);
}

TEST (Bitcrush, QuantisesWithoutClipping)
{
    struct Case
    {
        float bits, input, expected;
    };
    // At n bits the step is 1 / 2^(n-1). At 4 bits, 1.7 is 13.6 steps, which rounds to 14 and
    // gives 1.75. At 10 bits, 0.3 is 153.6 steps and rounds to 154 of 512.
    const Case cases[] = {
        { 4.0f, 0.1875f, 0.25f }, // 1.5 steps of 1/8 round away from zero
        { 4.0f, -0.1875f, -0.25f },
        { 4.0f, 1.7f, 1.75f }, // beyond full scale, still quantised, not clipped
        { 2.0f, 0.3f, 0.25f }, // bits clamp to 4
        { 10.0f, 0.3f, 154.0f / 512.0f },
    };
    for (const auto& c : cases)
    {
        Rack r;
        FxSettings fx;
        fx.fxCrushOn = true;
        fx.fxCrushBits = c.bits;
        // A hold of one sample takes the sample-and-hold out of play, so the quantiser is tested
        // alone.
        fx.fxCrushDownsample = 1.0f;
        auto b = constant (1, 1, c.input);
        r.inserts (b, fx);
        EXPECT_FLOAT_EQ (b.getSample (0, 0), c.expected) << c.bits << " bits, input " << c.input;
    }

    // 16 bits: every sample lands on a step of 1/32768; fractional bits give fractional steps
    for (float bits : { 16.0f, 9.5f })
    {
        Rack r;
        FxSettings fx;
        fx.fxCrushOn = true;
        fx.fxCrushBits = bits;
        fx.fxCrushDownsample = 1.0f;
        // Number of steps per unit of amplitude: 2^15 = 32768 at 16 bits and 2^8.5, about 362, at
        // 9.5 bits.
        const float q = std::pow (2.0f, bits - 1.0f);
        juce::AudioBuffer<float> b = stereoNoise (blockSize);
        juce::AudioBuffer<float> original (b);
        r.inserts (b, fx);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                // Scaled by q, a quantised sample has to sit on a whole number. Rounding to the
                // nearest step also moves it by half a step at most, which the next check covers
                // with a little room for float error.
                const float steps = b.getSample (ch, i) * q;
                ASSERT_NEAR (steps, std::round (steps), 1.0e-3f) << bits << " bits";
                ASSERT_LE (std::abs (b.getSample (ch, i) - original.getSample (ch, i)), 0.5f / q + 1.0e-6f);
            }
    }
}

TEST (Bitcrush, HoldRunsOnAcrossBlocksAndMixZeroIsDry)
{
    FxSettings fx;
    fx.fxCrushOn = true;
    fx.fxCrushBits = 16.0f;
    fx.fxCrushDownsample = 4.0f;

    Rack r;
    juce::AudioBuffer<float> ramp (2, 12);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 12; ++i)
            ramp.setSample (ch, i, (float) (i + 1) / 64.0f * (ch == 0 ? 1.0f : -1.0f)); // exact at 16 bits
    // The ramp stays as the reference while the rack overwrites this copy. The right channel is
    // the negated left, so a value held from the wrong channel would show.
    juce::AudioBuffer<float> out (ramp);

    for (int start : { 0, 6 }) // a 6-sample block leaves the counter at 2
    {
        float* chans[2] = { out.getWritePointer (0, start), out.getWritePointer (1, start) };
        juce::AudioBuffer<float> slice (chans, 2, 6);
        r.inserts (slice, fx);
    }
    // i / 4 * 4 is the index of the sample being held. Samples 6 and 7 open the second block and
    // must still carry sample 4, and the next capture comes at sample 8.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (out.getSample (ch, i), ramp.getSample (ch, i / 4 * 4)) << "channel " << ch << ", sample " << i;

    // The rack is the one used above, so its hold is already running. At mix zero neither that nor
    // the coarse 4-bit steps may reach the output.
    fx.fxCrushMix = 0.0f;
    fx.fxCrushBits = 4.0f;
    juce::AudioBuffer<float> b = stereoNoise (blockSize);
    juce::AudioBuffer<float> original (b);
    r.inserts (b, fx);
    EXPECT_TRUE (identical (b, original));
}

// A hold that shrinks below the running count: the count wraps by the new length, so the old
// hold lasts one more sample before the new length takes over.
TEST (Bitcrush, ShrinkingHoldWrapsTheCountByTheNewLength)
{
    FxSettings fx;
    fx.fxCrushOn = true;
    fx.fxCrushBits = 16.0f;

    Rack r;
    juce::AudioBuffer<float> ramp (1, 13);
    // Every ramp value is different, so an output value identifies the input sample it was taken
    // from.
    for (int i = 0; i < 13; ++i)
        ramp.setSample (0, i, (float) (i + 1) / 64.0f); // exact at 16 bits
    juce::AudioBuffer<float> out (ramp);

    struct Block
    {
        int start, length;
        float hold;
    };
    for (const Block& b : { Block { 0, 7, 4.0f }, Block { 7, 6, 2.0f } }) // the first leaves the count at 3
    {
        fx.fxCrushDownsample = b.hold;
        float* chans[1] = { out.getWritePointer (0, b.start) };
        juce::AudioBuffer<float> slice (chans, 1, b.length);
        r.inserts (slice, fx);
    }
    // The input index each output sample should repeat. Sample 7 still holds 4 because a count of
    // 3 wraps to 1 under the new length of 2. Sample 8 is then captured, and every second one
    // after it.
    const int heldFrom[] = { 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 10, 10, 12 };
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (out.getSample (0, i), ramp.getSample (0, heldFrom[i])) << "sample " << i;
}

TEST (Doubler, DefaultVoicesLandOnTheirOwnSides)
{
    Rack r;
    FxSettings fx;
    fx.fxDoublerOn = true; // spread 50, detune 40, mix 50: centres 20 and 26 ms, depth 1.32 ms, gain 0.35

    // The impulse is at sample 0 of both channels, so whatever arrives later comes from the voices
    // and its index is the delay in samples.
    juce::AudioBuffer<float> b (2, 2048);
    test::fillImpulse (b);
    for (int start = 0; start < 2048; start += blockSize)
    {
        float* chans[2] = { b.getWritePointer (0, start), b.getWritePointer (1, start) };
        juce::AudioBuffer<float> slice (chans, 2, blockSize);
        r.inserts (slice, fx);
    }

    EXPECT_EQ (b.getSample (0, 0), 1.0f); // the dry signal stays at full level
    EXPECT_EQ (b.getSample (1, 0), 1.0f);

    // Voice A starts at phase 0: about 960 samples plus a sliver of drift. Voice B starts a
    // quarter cycle on, at its widest: about 26 + 1.32 ms, 1311 samples.
    EXPECT_NEAR (peakIndex (b, 0, 100, 2048), 962, 2);
    EXPECT_NEAR (peakIndex (b, 1, 100, 2048), 1311, 2);
    // The delayed impulse is spread over neighbouring samples, so the voice gain of 0.35 is
    // checked as a sum over a window around each arrival.
    EXPECT_NEAR (sum (b, 0, 900, 1030), 0.35f, 0.005f);
    EXPECT_NEAR (sum (b, 1, 1250, 1380), 0.35f, 0.005f);
    EXPECT_LT (test::rms (b, 0, 1100, 948), 1.0e-4f); // nothing of voice B on the left
    EXPECT_LT (test::rms (b, 1, 100, 1100), 1.0e-4f); // nor of voice A on the right
}

TEST (Doubler, MonoAveragesBothVoicesAndMixZeroIsDry)
{
    FxSettings fx;
    fx.fxDoublerOn = true;

    Rack stereo, mono;
    juce::AudioBuffer<float> s = stereoNoise (1600);
    juce::AudioBuffer<float> m (1, 1600);
    for (int i = 0; i < 1600; ++i)
        m.setSample (0, i, (s.getSample (0, i) + s.getSample (1, i)) * 0.5f);
    // Copied before the loop, because the rack replaces m with the processed signal.
    juce::AudioBuffer<float> dryMono (m);

    for (int start = 0; start < 1600; start += 400)
    {
        float* sc[2] = { s.getWritePointer (0, start), s.getWritePointer (1, start) };
        float* mc[1] = { m.getWritePointer (0, start) };
        juce::AudioBuffer<float> ss (sc, 2, 400), ms (mc, 1, 400);
        stereo.inserts (ss, fx);
        mono.inserts (ms, fx);
    }
    // Both see the same input; the mono result is the mean of the two stereo outputs.
    float worst = 0.0f;
    for (int i = 0; i < 1600; ++i)
        worst = juce::jmax (worst, std::abs (m.getSample (0, i) - (s.getSample (0, i) + s.getSample (1, i)) * 0.5f));
    EXPECT_LT (worst, 1.0e-6f);
    // The earliest voice needs about 960 samples to arrive, so the comparison starts at 1000.
    // Without this check two racks that added no voices would pass the one above.
    EXPECT_GT (maxDifference (m, 0, dryMono, 0, 1000), 0.01f); // and the voices did arrive

    // This rack has already run 1600 samples, so voices still in flight must stay out of the
    // output as well.
    fx.fxDoublerMix = 0.0f;
    juce::AudioBuffer<float> b = stereoNoise (blockSize, 9);
    juce::AudioBuffer<float> original (b);
    stereo.inserts (b, fx);
    EXPECT_TRUE (identical (b, original));
}

TEST (Doubler, ToneRetunesOnlyOnAMoveOfOneHertzAndIsCappedBelowNyquist)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Array = juce::dsp::IIR::ArrayCoefficients<float>;
    // Returns a copy of the values. The filter rewrites its coefficients in place, so holding a
    // reference would make the later comparisons compare the set with itself.
    auto raw = [] (const Coefficients& c) { return std::vector<float> (c.coefficients.begin(), c.coefficients.end()); };

    Rack r;
    const auto* set = &r.rack.effect<Doubler>().getToneCoefficients();
    const auto at12000 = raw (*set);
    EXPECT_EQ (at12000, raw (Coefficients (Array::makeLowPass (rate, 12000.0f))));

    // Half a hertz is too small a move, so the coefficients must stay as they are.
    r.rack.effect<Doubler>().setTone (12000.5f);
    EXPECT_EQ (raw (r.rack.effect<Doubler>().getToneCoefficients()), at12000);
    // One hertz away from 12000, the last tone put into use. Measured from the ignored 12000.5 it
    // would be a move of just half a hertz, and no retune would follow.
    r.rack.effect<Doubler>().setTone (12001.0f);
    EXPECT_EQ (raw (r.rack.effect<Doubler>().getToneCoefficients()), raw (Coefficients (Array::makeLowPass (rate, 12001.0f))));
    EXPECT_EQ (&r.rack.effect<Doubler>().getToneCoefficients(), set); // rewritten in place

    // At 22050 Hz the Nyquist limit is 11025 Hz, below the default tone of 12000. The cutoff
    // expected instead is 0.45 times the rate, 9922.5 Hz.
    Rack low (22050.0);
    EXPECT_EQ (raw (low.rack.effect<Doubler>().getToneCoefficients()), raw (Coefficients (Array::makeLowPass (22050.0, 9922.5f))));
}

TEST (Widener, WidthAndMonoLow)
{
    FxSettings fx;
    fx.fxWidenOn = true;
    fx.fxWidenHaas = 0.0f;

    const auto input = stereoNoise (2048);

    { // width 100, mono-low at or below 21 Hz, no Haas: transparent
        Rack r;
        fx.fxWidenWidth = 100.0f;
        fx.fxWidenMonoLow = 21.0f;
        auto b = input;
        r.widen (b, fx);
        EXPECT_LT (maxDifference (b, 0, input, 0), 1.0e-6f);
        EXPECT_LT (maxDifference (b, 1, input, 1), 1.0e-6f);
    }
    { // width 0: both channels carry the mid
        Rack r;
        fx.fxWidenWidth = 0.0f;
        fx.fxWidenMonoLow = 20.0f;
        auto b = input;
        r.widen (b, fx);
        float worst = 0.0f;
        for (int i = 0; i < 2048; ++i)
        {
            // With the side signal removed, left and right both reduce to the mean of the two
            // inputs.
            const float mid = (input.getSample (0, i) + input.getSample (1, i)) * 0.5f;
            worst = juce::jmax (worst, std::abs (b.getSample (0, i) - mid), std::abs (b.getSample (1, i) - mid));
        }
        EXPECT_LT (worst, 1.0e-6f);
    }
    { // mono low band: a low-frequency side signal is folded to mono even at width 200
        Rack r;
        fx.fxWidenWidth = 200.0f;
        fx.fxWidenMonoLow = 500.0f;
        juce::AudioBuffer<float> b (2, 9600);
        test::fillSine (b, rate, 40.0, 0.5f);
        // Makes the right channel the exact opposite of the left. Their mean is then zero, so the
        // whole signal is side signal, and folding it to mono should leave almost nothing.
        juce::FloatVectorOperations::negate (b.getWritePointer (1), b.getReadPointer (1), 9600);
        r.widen (b, fx);
        // A sine of amplitude 0.5 has an RMS of about 0.354, and one percent of that may remain.
        // Measuring from sample 4800 gives the crossover 100 ms to settle and covers four whole
        // cycles of 40 Hz.
        EXPECT_LT (test::rms (b, 0, 4800, 4800), 0.5f * 0.7071f * 0.01f);
        EXPECT_LT (test::rms (b, 1, 4800, 4800), 0.5f * 0.7071f * 0.01f);
    }
}

TEST (Widener, HaasDelaysOnlyTheRightAndMonoIsUntouched)
{
    FxSettings fx;
    fx.fxWidenOn = true;
    fx.fxWidenWidth = 100.0f;
    fx.fxWidenMonoLow = 20.0f;

    const auto input = stereoNoise (2048);

    { // 10 ms at 48 kHz: 480 samples
        Rack r;
        fx.fxWidenHaas = 10.0f;
        auto b = input;
        r.widen (b, fx);
        EXPECT_LT (maxDifference (b, 0, input, 0), 1.0e-6f);
        // From sample 480 on, the right output is compared with the right input 480 samples
        // earlier.
        EXPECT_LT (maxDifference (b, 1, input, 1, 480, 480), 1.0e-4f);
        // Until the first delayed sample arrives the right channel plays the empty delay line, so
        // it has to be silent.
        EXPECT_LT (test::rms (b, 1, 0, 480), 1.0e-4f);
    }
    { // 0.01 ms is 0.48 samples: below the threshold, no delay at all
        Rack r;
        fx.fxWidenHaas = 0.01f;
        auto b = input;
        r.widen (b, fx);
        EXPECT_LT (maxDifference (b, 1, input, 1), 1.0e-6f);
    }
    { // a mono buffer is left alone
        Rack r;
        fx.fxWidenHaas = 20.0f;
        // Zero width, a high mono-low limit and a long delay would clearly alter a stereo buffer,
        // so an unchanged mono one shows that the stage was skipped.
        fx.fxWidenWidth = 0.0f;
        fx.fxWidenMonoLow = 300.0f;
        juce::AudioBuffer<float> b (1, blockSize);
        test::fillNoise (b, 0.8f);
        juce::AudioBuffer<float> original (b);
        r.rack.processStereoImage (b, 1, blockSize, fx, 120.0);
        EXPECT_TRUE (identical (b, original));
    }
}
