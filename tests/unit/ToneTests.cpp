/*
 * Measures what the EQ, the de-esser and the saturation do to a signal, partly on their own and
 * partly through a whole VocalChain. Filter designs are compared with JUCE coefficients. For the
 * rest, a test starts from settings in which the tone modules are on but flat, changes a few
 * amounts, and either measures a sine's gain in dB or compares whole buffers. Filters and
 * envelopes keep state between blocks, so a test builds a new chain whenever it needs to start
 * from rest, and reuses one when the carried state is the point.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/dsp/EqDesign.h"
#include "engine/VocalChain.h"
#include "engine/stages/DeEsser.h"

using namespace corvane;

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using Fill = std::function<void (juce::AudioBuffer<float>&, int)>;

// A block is 10 ms long, so a sine at a multiple of 100 Hz fits a whole number of cycles into it:
// 400 Hz makes 4. Its level in a block is then steady, and starting again at sample 0 continues
// the wave without a jump.
constexpr double rate = 44100.0;
constexpr int blockSize = 441;

// The tone modules switched on, flat and inactive until a test gives them amounts; nothing else acts.
ChainSettings toneOnly()
{
    // The switches alone change nothing audible beyond rounding; a test still has to set a gain, a
    // de-ess amount, a drive or a tone.
    auto s = test::bareSettings();
    s.eqOn = s.colorOn = s.deessOn = s.satOn = true;
    return s;
}

// The returned function captures its values by copy, so it may outlive this call. Its second
// argument is the position of the block's first sample in the whole run, which keeps the phase
// continuous from block to block.
Fill sine (double hz, float amplitude)
{
    return [=] (auto& b, int start) { test::fillSine (b, rate, hz, amplitude, start); };
}

// Owns one prepared chain whose filter and envelope state carries over from call to call. Use one
// object to follow a change of settings, and separate objects to compare runs that must both start
// from rest.
struct Tone
{
    Tone() { chain.prepare (rate, blockSize); }

    // Runs `blocks` blocks; returns the change in dB of channel `ch` over the last `measured` blocks.
    float gainDb (const ChainSettings& s, const Fill& fill, int blocks = 50, int measured = 20, int ch = 0)
    {
        juce::AudioBuffer<float> b (2, blockSize);
        // Energies are summed over the measured blocks, and 10 log10 of their ratio is the gain in
        // dB. With the defaults the first 30 blocks (300 ms) only let the chain settle and the
        // last 20 (200 ms) count. The measured channel must not be silent, or the ratio has no
        // value.
        double in = 0.0, out = 0.0;
        for (int k = 0; k < blocks; ++k)
        {
            // The chain works in place, so the buffer is refilled for each block and its input
            // energy has to be taken before process() overwrites it.
            fill (b, k * blockSize);
            const bool measure = k >= blocks - measured;
            if (measure)
                for (int i = 0; i < blockSize; ++i)
                    in += (double) b.getSample (ch, i) * b.getSample (ch, i);
            chain.process (b, s);
            if (measure)
                for (int i = 0; i < blockSize; ++i)
                    out += (double) b.getSample (ch, i) * b.getSample (ch, i);
        }
        return (float) (10.0 * std::log10 (out / in));
    }

    // Leaves the input untouched so that it can serve as the reference afterwards, but does
    // advance the chain's state. The block may be shorter or have fewer channels than the chain
    // was prepared for.
    juce::AudioBuffer<float> processCopy (const juce::AudioBuffer<float>& in, const ChainSettings& s)
    {
        juce::AudioBuffer<float> b;
        b.makeCopyOf (in);
        chain.process (b, s);
        return b;
    }

    VocalChain chain;
};

// Largest absolute sample difference over the size of `a`; `b` must have at least as many channels
// and samples.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float d = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            d = juce::jmax (d, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return d;
}

// Compares bytes rather than values, so even 0.0 against -0.0 counts as a difference. This is what
// the tests use where a module must not touch the signal at all.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

juce::AudioBuffer<float> noise (int channels = 2, int samples = blockSize, float amplitude = 0.5f, int seed = 7)
{
    juce::AudioBuffer<float> b (channels, samples);
    test::fillNoise (b, amplitude, seed);
    return b;
}

// Reads the response from the coefficients at the shared test rate, so it fits only designs made
// for that rate.
float magnitudeDb (const Coefficients& c, double hz)
{
    return test::toDb ((float) c.getMagnitudeForFrequency (hz, rate));
}

// The three tables share one order, and it is the band index that makeBandCoefficients takes: 0 is
// the low shelf, 1 and 2 are the peaks, 3 is the high shelf. The index must lie in 0 to 3, as
// nothing checks it.
void setBand (ChainSettings& s, int band, float gainDb, float hz, bool on = true)
{
    float* gains[] = { &s.body, &s.mud, &s.presence, &s.air };
    float* freqs[] = { &s.bodyFreq, &s.mudFreq, &s.presenceFreq, &s.airFreq };
    bool* switches[] = { &s.bodyOn, &s.mudOn, &s.presenceOn, &s.airOn };
    *gains[band] = gainDb;
    *freqs[band] = hz;
    *switches[band] = on;
}
} // namespace

//==============================================================================
TEST (EqDesign, EachBandUsesItsShapeQAndClampedFrequency)
{
    enum Shape
    {
        lowShelf,
        peak,
        highShelf
    };
    struct Case
    {
        double sampleRate;
        int band;
        bool console;
        float gainDb, hz;
        Shape shape;
        float q, designHz;
    };
    // Console mode keeps shape and frequency and only lowers the Q, which widens the band. The
    // design frequency is held between 20 Hz and 0.45 times the sample rate: at 32 kHz the ceiling
    // is 14400 Hz, so 8000 Hz passes unchanged and 20000 Hz does not.
    const Case cases[] = {
        { 44100, 0, false, 6.0f, 150.0f, lowShelf, 0.71f, 150.0f },
        { 44100, 0, true, 6.0f, 150.0f, lowShelf, 0.5f, 150.0f },
        { 44100, 1, false, -4.0f, 400.0f, peak, 1.4f, 400.0f },
        { 44100, 1, true, -4.0f, 400.0f, peak, 0.7f, 400.0f },
        { 44100, 2, false, 3.0f, 4500.0f, peak, 1.1f, 4500.0f },
        { 44100, 2, true, 3.0f, 4500.0f, peak, 0.6f, 4500.0f },
        { 44100, 3, false, 9.0f, 12000.0f, highShelf, 0.71f, 12000.0f },
        { 44100, 3, true, 9.0f, 12000.0f, highShelf, 0.5f, 12000.0f },
        { 44100, 3, false, 9.0f, 20000.0f, highShelf, 0.71f, 19845.0f }, // 0.45 x rate
        { 32000, 2, false, 3.0f, 8000.0f, peak, 1.1f, 8000.0f },
        { 32000, 3, false, 3.0f, 20000.0f, highShelf, 0.71f, 14400.0f },
        { 48000, 0, false, 6.0f, 12.0f, lowShelf, 0.71f, 20.0f }, // 20 Hz floor
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "band " << c.band << " console " << c.console << " at " << c.hz << " Hz, " << c.sampleRate);
        // JUCE's shelf and peak designs take a linear gain factor, not dB: 6 dB becomes about
        // 1.995.
        const float g = std::pow (10.0f, c.gainDb / 20.0f);
        const auto expected = c.shape == lowShelf ? Coefficients::makeLowShelf (c.sampleRate, c.designHz, c.q, g)
                              : c.shape == peak   ? Coefficients::makePeakFilter (c.sampleRate, c.designHz, c.q, g)
                                                  : Coefficients::makeHighShelf (c.sampleRate, c.designHz, c.q, g);
        const auto actual = makeBandCoefficients (c.sampleRate, c.band, c.gainDb, c.console, c.hz);

        ASSERT_EQ (actual->coefficients.size(), expected->coefficients.size());
        for (int i = 0; i < expected->coefficients.size(); ++i)
            EXPECT_NEAR (actual->coefficients[i], expected->coefficients[i], 1.0e-6f) << "coefficient " << i;
    }
}

TEST (EqDesign, HundredDbCutOrDeeperIsTheDeepestFiniteDesign)
{
    // At gains this low the linear factor nears zero, where a design can turn infinite or NaN.
    // Equal coefficients at -100 and -200 dB show that the gain stops falling at or before -100
    // dB.
    const float bandHz[] = { 150.0f, 400.0f, 4500.0f, 12000.0f };
    for (int band = 0; band < 4; ++band)
    {
        SCOPED_TRACE (band);
        const auto at100 = makeBandCoefficients (rate, band, -100.0f, false, bandHz[band]);
        const auto at200 = makeBandCoefficients (rate, band, -200.0f, false, bandHz[band]);
        for (int i = 0; i < at100->coefficients.size(); ++i)
        {
            EXPECT_TRUE (std::isfinite (at100->coefficients[i]));
            EXPECT_EQ (at100->coefficients[i], at200->coefficients[i]);
        }

        // The cut lands in the band only; the rest of the spectrum stays at unity.
        const double inBand = band == 0 ? 1.0 : band == 3 ? 22000.0
                                                          : bandHz[band];
        // The low shelf is probed at 1 Hz, the high shelf at 22 kHz, just under the Nyquist limit
        // of 22050 Hz, and the peaks at their centre. The out-of-band probe sits at the opposite
        // end of the spectrum.
        const double outOfBand = band == 3 ? 1.0 : 22000.0;
        EXPECT_LT (magnitudeDb (*at100, inBand), -80.0f);
        EXPECT_NEAR (magnitudeDb (*at100, outOfBand), 0.0f, 0.5f);
    }
}

//==============================================================================
TEST (EqConsole, FlatIsIdentityAndASwitchedOffBandRunsAtZeroDb)
{
    const auto in = noise();
    {
        Tone t;
        // A flat EQ still runs its filters, so the output is held to a small tolerance and not to
        // bit equality.
        EXPECT_LT (maxDifference (t.processCopy (in, toneOnly()), in), 1.0e-5f);
    }

    const float hz[] = { 120.0f, 600.0f, 3000.0f, 9000.0f };
    for (int band = 0; band < 4; ++band)
    {
        SCOPED_TRACE (band);
        // `off` carries a 6 dB gain behind an open switch. If it matches a band at 0 dB bit for
        // bit, the switch replaces the gain and does not take the filter out of the path.
        auto off = toneOnly(), zero = toneOnly(), on = toneOnly();
        setBand (off, band, 6.0f, hz[band], false);
        setBand (zero, band, 0.0f, hz[band]);
        setBand (on, band, 6.0f, hz[band]);

        // Three chains, because a shared one would start the second run with the filter state left
        // by the first.
        Tone a, b, c;
        const auto outOff = a.processCopy (in, off);
        EXPECT_TRUE (identical (outOff, b.processCopy (in, zero)));
        EXPECT_GT (maxDifference (outOff, c.processCopy (in, on)), 1.0e-3f);
    }
}

TEST (EqConsole, ConsoleOnFlatFollowsTheTanhCurve)
{
    // A ramp from -1 to 1 in steps of 0.01, one input value per sample. This reads the curve
    // directly, since flat bands add no memory between samples.
    juce::AudioBuffer<float> in (1, 201);
    for (int i = 0; i < in.getNumSamples(); ++i)
        in.setSample (0, i, -1.0f + (float) i / 100.0f);
    // The last step is set outright so that rounding in the ramp cannot move the full-scale point
    // that the bounds below rely on.
    in.setSample (0, 200, 1.0f);

    auto s = toneOnly();
    s.eqConsole = true;
    Tone t;
    const auto out = t.processCopy (in, s);
    for (int i = 0; i < in.getNumSamples(); ++i)
        EXPECT_NEAR (out.getSample (0, i), std::tanh (1.2f * in.getSample (0, i)) / 1.2f, 1.0e-5f) << "sample " << i;

    // tanh (1.2) / 1.2 is about 0.6947. Dividing by 1.2 keeps the slope at 1 for small signals, so
    // only loud ones are bent.
    EXPECT_GT (out.getSample (0, 200), 0.69f);
    EXPECT_LT (out.getSample (0, 200), 0.7f);
}

TEST (EqConsole, BoostedBandMeasuresItsGainWithASine)
{
    struct Case
    {
        int band;
        float gainDb, hz;
        bool console;
        double probeHz;
        float expectedDb;
    };
    // The longer run of 120 blocks, 100 of them measured, serves the 20 Hz case: one of its cycles
    // spans 5 blocks, so the window holds 20 whole cycles after 200 ms of settling.
    const Case cases[] = {
        { 1, 6.0f, 400.0f, false, 400.0, 6.0f },
        { 1, 6.0f, 400.0f, true, 400.0, 6.0f },
        { 2, -9.0f, 4500.0f, false, 4500.0, -9.0f },
        { 2, 12.0f, 2000.0f, true, 2000.0, 12.0f },
        { 0, 6.0f, 150.0f, false, 150.0, 3.0f }, // a shelf is halfway at its frequency
        { 3, 12.0f, 8000.0f, false, 8000.0, 6.0f },
        { 0, -12.0f, 400.0f, false, 20.0, -12.0f }, // deep in the shelf
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "band " << c.band << " console " << c.console);
        auto s = toneOnly();
        s.eqConsole = c.console;
        setBand (s, c.band, c.gainDb, c.hz);
        Tone t;
        // Small enough that the console curve is linear.
        EXPECT_NEAR (t.gainDb (s, sine (c.probeHz, 0.01f), 120, 100), c.expectedDb, 0.1f);
    }
}

TEST (EqConsole, FollowsEveryChangeAndKeepsItsStateWhileOff)
{
    {
        // A hundredth of a dB is a change: the caches compare exactly.
        Tone t;
        // Both measurements run through the same chain. A cache that ignored so small a step would
        // leave the second reading at 0 dB, outside the 0.001 dB tolerance around 0.01.
        auto s = toneOnly();
        EXPECT_NEAR (t.gainDb (s, sine (400.0, 0.1f)), 0.0f, 1.0e-4f);
        s.mud = 0.01f;
        EXPECT_NEAR (t.gainDb (s, sine (400.0, 0.1f)), 0.01f, 1.0e-3f);
    }
    {
        // Changed while off: the first block it runs has the new design.
        Tone t;
        auto s = toneOnly();
        s.eqOn = false;
        s.mud = 6.0f;
        // The result is dropped; the two blocks only let the chain see the new gain while the EQ
        // is off.
        t.gainDb (s, sine (400.0, 0.1f), 2, 1);
        s.eqOn = true;
        EXPECT_NEAR (t.gainDb (s, sine (400.0, 0.1f)), 6.0f, 0.05f);
    }

    // An impulse rings on in a 40 Hz shelf; a block with the EQ off neither runs nor clears it.
    auto s = toneOnly();
    setBand (s, 0, 12.0f, 40.0f);
    auto off = s;
    off.eqOn = false;

    juce::AudioBuffer<float> impulse (2, blockSize), silence (2, blockSize);
    test::fillImpulse (impulse);
    silence.clear();

    // `straight` plays the impulse and then silence. `paused` gets one EQ-off block in between, so
    // its next block matches the tail only if the filter state was neither advanced nor reset.
    Tone straight, paused;
    straight.processCopy (impulse, s);
    const auto tail = straight.processCopy (silence, s);
    paused.processCopy (impulse, s);
    EXPECT_EQ (paused.processCopy (silence, off).getMagnitude (0, blockSize), 0.0f);
    const auto resumed = paused.processCopy (silence, s);
    // Guards the comparison below, which two silent blocks would also pass.
    EXPECT_GT (tail.getMagnitude (0, blockSize), 1.0e-4f);
    EXPECT_TRUE (identical (resumed, tail));
}

//==============================================================================
TEST (DeEsser, BelowHalfTouchesNothingNotEvenTheCrossover)
{
    // `used` sees one block below the 0.5 limit, `fresh` sees none. If that block had run through
    // the crossover, the filter states would differ and so would the next outputs.
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 2 };
    DeEsser used, fresh;
    used.prepare (spec);
    fresh.prepare (spec);

    const auto in = noise (2, blockSize, 0.9f);
    auto b = in;
    used.process (b, test::deEssing (0.4f));
    EXPECT_TRUE (identical (b, in));

    auto x = noise (2, blockSize, 0.9f, 11), y = x;
    used.process (x, test::deEssing (0.5f));
    fresh.process (y, test::deEssing (0.5f));
    EXPECT_TRUE (identical (x, y));
}

TEST (DeEsser, QuietSignalSumsBackThroughTheCrossoverAllPass)
{
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 2 };
    for (float amount : { 0.5f, 100.0f })
    {
        SCOPED_TRACE (amount);
        DeEsser deEsser;
        deEsser.prepare (spec);
        juce::dsp::LinkwitzRileyFilter<float> allPass;
        allPass.prepare (spec);
        allPass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
        allPass.setCutoffFrequency (5500.0f);

        // 0.004 is about -48 dBFS. With no gain reduction the two bands are added back unchanged,
        // and the sum of a Linkwitz-Riley pair is an all-pass: the level stays, the phase turns.
        const auto in = noise (2, blockSize, 0.004f); // below the -45 dB threshold of the full amount
        auto out = in, reference = in;
        deEsser.process (out, test::deEssing (amount));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                reference.setSample (ch, i, allPass.processSample (ch, in.getSample (ch, i)));

        EXPECT_EQ (deEsser.getEnvelope(), 0.0f);
        EXPECT_LT (maxDifference (out, reference), 1.0e-6f);
        // The output must differ from the input, or the test would also pass with the crossover
        // bypassed.
        EXPECT_GT (maxDifference (out, in), 1.0e-4f);
    }
}

TEST (DeEsser, CutsSibilanceByTheAmountLinkedAcrossChannels)
{
    struct Case
    {
        double hz;
        float levelDb, amount, expectedDb, tolerance;
    };
    // At 4:1, three quarters of the overshoot is removed: 20 dB over gives 15 dB of cut. A level
    // of -10 dB is 35 dB over, which would ask for 26.25 dB, but the cut stops at 20.
    const Case cases[] = {
        { 15000.0, -25.0f, 100.0f, -15.0f, 0.7f }, // 20 dB over -45 at 4:1
        { 15000.0, -10.0f, 100.0f, -20.0f, 0.3f }, // held at the deepest cut
        { 15000.0, -30.0f, 0.5f, 0.0f, 0.01f },    // under the -12 dB threshold
        { 200.0, -3.0f, 100.0f, 0.0f, 0.01f },     // low band passes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz at " << c.levelDb << " dBFS, amount " << c.amount);
        Tone t;
        auto s = toneOnly();
        s.eqOn = false;
        s.deess = c.amount;
        EXPECT_NEAR (t.gainDb (s, sine (c.hz, juce::Decibels::decibelsToGain (c.levelDb))), c.expectedDb, c.tolerance);
    }

    // Quiet sibilance on the left is cut as deep as the loud sibilance on the right.
    Tone t;
    auto s = toneOnly();
    s.eqOn = false;
    s.deess = 100.0f;
    // The two one-channel buffers refer to the memory of `b` and own nothing, so filling them
    // fills its channels with different levels.
    const Fill unequal = [] (auto& b, int start) {
        juce::AudioBuffer<float> left (b.getArrayOfWritePointers(), 1, b.getNumSamples());
        juce::AudioBuffer<float> right (b.getArrayOfWritePointers() + 1, 1, b.getNumSamples());
        test::fillSine (left, rate, 15000.0, 0.01f, start);
        test::fillSine (right, rate, 15000.0, 0.3f, start);
    };
    // On its own the left level of -40 dBFS is 5 dB over the threshold and would lose 3.75 dB. The
    // 20 dB cut can only come from the right channel, at about -10.5 dBFS.
    EXPECT_NEAR (t.gainDb (s, unequal, 50, 20, 0), -20.0f, 0.3f);
}

TEST (DeEsser, SwitchedOffKeepsItsEnvelope)
{
    auto s = toneOnly();
    s.eqOn = false;
    s.deess = 100.0f;
    auto off = s;
    off.deessOn = false;
    const auto loud = sine (15000.0, 0.3f);

    Tone kept, fresh;
    kept.gainDb (s, loud);
    // While switched off, the de-esser passes even this loud sibilance at unity gain.
    EXPECT_NEAR (kept.gainDb (off, loud, 1, 1), 0.0f, 1.0e-6f);

    // Over the first millisecond a fresh envelope is still attacking; the kept one is already deep.
    juce::AudioBuffer<float> b (2, 44);
    loud (b, 0);
    const float level = b.getRMSLevel (0, 0, 44);
    // 44 samples are about 1 ms. The kept envelope cuts from the first sample on, while the fresh
    // one averages less than 12 dB over the same stretch.
    EXPECT_NEAR (test::toDb (kept.processCopy (b, s).getRMSLevel (0, 0, 44) / level), -20.0f, 0.5f);
    EXPECT_GT (test::toDb (fresh.processCopy (b, s).getRMSLevel (0, 0, 44) / level), -12.0f);
}

//==============================================================================
TEST (Saturation, LeavesTheSignalBitForBitWhenInactiveOrSwitchedOff)
{
    struct Case
    {
        float drive, tone, deess;
        bool colorOn, satOn, deessOn;
    };
    // The third row shows that colorOn gates the whole group, the de-esser included, since the
    // other two switches are on there. The last two rows open one inner switch each against a full
    // amount.
    const Case cases[] = {
        { 0.0f, 50.0f, 0.0f, true, true, true },
        { 0.1f, 50.05f, 0.0f, true, true, true }, // both inside their dead zones
        { 100.0f, 80.0f, 100.0f, false, true, true },
        { 100.0f, 80.0f, 0.0f, true, false, true },
        { 0.0f, 50.0f, 100.0f, true, true, false },
    };
    const auto in = noise (2, blockSize, 0.9f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "drive " << c.drive << " tone " << c.tone << " colour " << c.colorOn
                                         << " sat " << c.satOn << " de-ess " << c.deessOn);
        auto s = toneOnly();
        // The EQ is off because even flat it is held to a tolerance only, which would spoil a
        // bit-for-bit comparison.
        s.eqOn = false;
        s.drive = c.drive;
        s.tone = c.tone;
        s.deess = c.deess;
        s.colorOn = c.colorOn;
        s.satOn = c.satOn;
        s.deessOn = c.deessOn;
        Tone t;
        EXPECT_TRUE (identical (t.processCopy (in, s), in));
    }
}

TEST (Saturation, FullDriveClipsAtASixthPlusTheExciter)
{
    auto s = toneOnly();
    s.eqOn = false;
    s.drive = 100.0f;

    // From rest the exciter's high-pass passes b0 of a full-scale step.
    juce::AudioBuffer<float> step (1, blockSize);
    // One full-scale sample followed by a constant 0.1. The first output shows the exciter at its
    // strongest, the last one the drive curve after the high-pass has let go of the constant.
    for (int i = 0; i < blockSize; ++i)
        step.setSample (0, i, i == 0 ? 1.0f : 0.1f);
    // The first output of a filter at rest is its input times this coefficient, so it gives the
    // exciter's input at sample 0 exactly.
    const float b0 = Coefficients::makeHighPass (rate, 3500.0f)->coefficients[0];

    Tone t;
    const auto out = t.processCopy (step, s);
    // tanh (6) / 6 is almost exactly one sixth. The exciter is a second tanh, scaled to at most
    // 0.08 and added on top.
    EXPECT_NEAR (out.getSample (0, 0), std::tanh (6.0f) / 6.0f + std::tanh (10.0f * b0) * 0.08f, 1.0e-6f);
    // Once the high-pass has settled on the constant 0.1, only the drive curve is left.
    EXPECT_NEAR (out.getSample (0, blockSize - 1), std::tanh (0.6f) / 6.0f, 1.0e-5f);
    EXPECT_NEAR (out.getSample (0, blockSize - 1), 0.09f, 0.001f);
}

TEST (Saturation, ToneTiltsAThreeKilohertzShelf)
{
    struct Case
    {
        float tone;
        double probeHz;
        float amplitude, expectedDb, tolerance;
    };
    // The shelf gain grows by 0.12 dB per unit of tone away from 50: 75 gives 3 dB, 100 gives 6, 0
    // gives -6, and 50.1 gives 0.012, of which half, 0.006 dB, is seen at 3 kHz.
    const Case cases[] = {
        { 75.0f, 3000.0, 0.1f, 1.5f, 0.02f }, // +3 dB shelf, halfway at its frequency
        { 75.0f, 100.0, 0.1f, 0.0f, 0.02f },
        { 100.0f, 3000.0, 0.1f, 3.0f, 0.02f },
        { 0.0f, 3000.0, 0.1f, -3.0f, 0.02f },
        { 50.1f, 3000.0, 0.1f, 0.006f, 0.001f }, // a hundredth of a dB at full shelf
        { 50.1f, 100.0, 1.0f, 0.0f, 0.001f },    // no drive curve: full scale passes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "tone " << c.tone << " at " << c.probeHz << " Hz");
        auto s = toneOnly();
        s.eqOn = false;
        s.tone = c.tone;
        Tone t;
        EXPECT_NEAR (t.gainDb (s, sine (c.probeHz, c.amplitude)), c.expectedDb, c.tolerance);
    }

    auto s = toneOnly();
    s.eqOn = false;
    s.tone = 50.1f;
    const auto in = noise();
    Tone t;
    const auto out = t.processCopy (in, s);
    // 50.1 lies just outside the dead zone. The output has to change, yet by so little that
    // crossing the edge makes no audible jump.
    EXPECT_FALSE (identical (out, in));
    EXPECT_LT (maxDifference (out, in), 2.0e-3f);
}
