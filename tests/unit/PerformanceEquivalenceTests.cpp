// The faster forms of the modules against straightforward references on fixed inputs. Each
// reference is the plain per-sample formulation kept here, so the product can be restructured
// for speed while these pin the sound. Errors are measured against the reference's peak
// (the largest absolute sample of the whole run), so a tolerance of 1e-5 means "within
// float rounding of a normalised signal".

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/dsp/DesignFrequency.h"
#include "engine/dsp/EqDesign.h"
#include "engine/dsp/FastReverb.h"
#include "engine/dsp/WideKernels.h"
#include "engine/dsp/FastMath.h"
#include "engine/FxRack.h"
#include "engine/VocalChain.h"
#include "engine/stages/DeEsser.h"
#include "tests/TestHelpers.h"

#include <cstring>

namespace corvane::test
{
namespace
{
// Noise bursts with a decaying envelope and silent pauses, different on the two channels.
juce::AudioBuffer<float> burstMaterial (double sampleRate, int numChannels, double seconds, int seed = 7)
{
    const int n = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> b (numChannels, n);
    // The seed is fixed, so runs repeat exactly. One generator serves both channels in turn, which
    // is why the second channel gets different noise and not a scaled copy of the first.
    juce::Random r (seed);
    const int period = (int) (0.3 * sampleRate);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < n; ++i)
        {
            // At 44100 Hz a period is 13230 samples. The first 6615 carry noise whose envelope
            // falls from 0.8 to 0.8 * exp(-3), about 0.04, and the rest are exact zeros, so
            // detectors see attacks, releases and true silence.
            const int phase = i % period;
            const float env = phase < period / 2 ? 0.8f * std::exp (-6.0f * (float) phase / (float) period) : 0.0f;
            b.setSample (ch, i, env * (2.0f * r.nextFloat() - 1.0f) * (ch == 0 ? 1.0f : 0.7f));
        }
    return b;
}

// Largest difference over the reference's peak.
double normalisedError (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& result)
{
    // The peak is taken over all channels together, so a quiet channel is judged against the
    // loudest one. The loops follow the reference's size, so result must be at least as large. A
    // silent reference gives the absolute error instead of a division by zero.
    double peak = 0.0, worst = 0.0;
    for (int ch = 0; ch < reference.getNumChannels(); ++ch)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            peak = std::max (peak, (double) std::abs (reference.getSample (ch, i)));
            worst = std::max (worst, (double) std::abs (reference.getSample (ch, i) - result.getSample (ch, i)));
        }
    return peak > 0.0 ? worst / peak : worst;
}

// Runs a processing function over the buffer in blocks of varying size (the sizes cycle), as
// a host with an irregular buffer would.
void inBlocks (juce::AudioBuffer<float>& b, const std::vector<int>& sizes, const std::function<void (float* const*, int, int)>& f)
{
    size_t next = 0;
    for (int start = 0; start < b.getNumSamples();)
    {
        // With sizes 512, 37, 1 the blocks start at 0, 512 and 549, and the last block is cut to
        // what remains. The list must not be empty and its entries must be positive, or start
        // would not advance.
        const int n = juce::jmin (sizes[next++ % sizes.size()], b.getNumSamples() - start);
        // The pointers lead into b itself, so the callback works in place. For mono the second one
        // is null, and the callback has to go by the channel count it is given.
        float* channels[2] = { b.getWritePointer (0, start), b.getNumChannels() > 1 ? b.getWritePointer (1, start) : nullptr };
        f (channels, b.getNumChannels(), n);
        start += n;
    }
}

struct RateAndChannels
{
    double sampleRate;
    int numChannels;
};

// Mono and stereo are both needed because several references below take a different path for one
// channel, such as the doubler and the delay, which average their two voices.
const RateAndChannels rateCases[] = { { 44100.0, 1 }, { 44100.0, 2 }, { 96000.0, 1 }, { 96000.0, 2 } };

//==============================================================================
// Reverb: the framework's network against ours, with settings held and with settings gliding,
// to the bit: the arithmetic is the same sample for sample. The rates span the delays' range
// (the shortest all-pass is 40 samples at 8 kHz, the longest comb about 7100 at 192 kHz), and
// the irregular blocks put stretch ends and wraps at every phase.
TEST (PerformanceEquivalence, FastReverbMatchesTheFrameworkReverb)
{
    juce::Reverb::Parameters shortRoom;
    // With the framework's scaling of the dry level by 2 and the wet level by 3, this room passes
    // the dry signal at unity with reverb on top. The hall below has no dry part and a wet factor
    // of 1, so its error is measured on the tail alone.
    shortRoom.roomSize = 0.35f;
    shortRoom.damping = 0.5f;
    shortRoom.wetLevel = 0.2f;
    shortRoom.dryLevel = 0.5f;
    shortRoom.width = 1.0f;

    juce::Reverb::Parameters hall;
    hall.roomSize = 0.72f;
    hall.damping = 0.35f;
    hall.wetLevel = 1.0f / 3.0f;
    hall.dryLevel = 0.0f;
    hall.width = 0.6f;

    // Differs from the hall only in the freeze switch, so switching to it from the short room also
    // moves the room's gains.
    juce::Reverb::Parameters frozen = hall;
    frozen.freezeMode = 1.0f;

    const std::vector<int> blockSizes { 512, 37, 1, 128, 700, 64 };

    const RateAndChannels reverbRates[] = { { 8000.0, 1 }, { 22050.0, 2 }, { 44100.0, 1 }, { 44100.0, 2 },
                                            { 96000.0, 1 }, { 96000.0, 2 }, { 192000.0, 2 } };
    // Ours leaves out the framework's rounding of every stored value to a step of about 7.5e-9
    // (its guard against denormals, which the chain flushes instead): 1.2e-6 of the peak at most.
    constexpr double tolerance = 2.0e-6;

    for (const auto& rc : reverbRates)
        for (const auto* params : { &shortRoom, &hall })
        {
            SCOPED_TRACE (juce::String (rc.sampleRate) + " Hz, " + juce::String (rc.numChannels) + " channel(s), room "
                          + juce::String (params->roomSize));
            // 700 is the largest entry of blockSizes and must grow with it. Two channels are
            // prepared even when the run is mono.
            const juce::dsp::ProcessSpec spec { rc.sampleRate, 700, 2 };
            juce::dsp::Reverb reference;
            FastReverb fast;
            // Both objects get their parameters before prepare and in the same order, so the two
            // runs begin from matching state and not in the middle of a glide.
            reference.setParameters (*params);
            fast.setParameters (*params);
            reference.prepare (spec);
            fast.prepare (spec);

            auto input = burstMaterial (rc.sampleRate, rc.numChannels, 1.5);
            auto expected = input;
            auto result = input;

            // A third of the way in the room changes (the gains glide), later freeze switches on
            // and off again, both at the same block in the two runs.
            auto run = [&] (auto& reverb, juce::AudioBuffer<float>& b) {
                // The count is local to a run, so every call replays the same script. It counts
                // blocks and not time: one cycle of the six sizes is 1442 samples, so block 40
                // starts at sample 9330, block 80 at 19295 and block 90 at 21630, whatever the
                // sample rate.
                int blockIndex = 0;
                inBlocks (b, blockSizes, [&] (float* const* d, int c, int n) {
                    if (blockIndex == 40)
                        reverb.setParameters (params == &hall ? shortRoom : hall);
                    if (blockIndex == 80)
                        reverb.setParameters (frozen);
                    if (blockIndex == 90)
                        reverb.setParameters (*params);
                    ++blockIndex;
                    juce::dsp::AudioBlock<float> block (d, (size_t) c, (size_t) n);
                    reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
                });
            };

            run (reference, expected);
            run (fast, result);
            EXPECT_LE (normalisedError (expected, result), tolerance);

            // reset clears the tails of both alike.
            reference.reset();
            // The second pass is held against the framework's own second pass and not against the
            // first one, since the parameters in force at this point are those the script left
            // behind.
            fast.reset();
            auto again = input, againExpected = input;
            run (reference, againExpected);
            run (fast, again);
            EXPECT_LE (normalisedError (againExpected, again), tolerance);

            // The SSE2 build of the kernels gives the AVX2 build's output to the bit (checked
            // where the CPU has AVX2; elsewhere the SSE2 build is the one compared above).
            if (wideKernelsAvailable())
            {
                FastReverb narrow;
                narrow.setParameters (*params);
                narrow.prepare (spec);
                auto narrowResult = input;
                // The switch takes no reverb as argument, so it is not tied to narrow. It has to
                // be turned back on before the wide run, or both runs would use the same kernels
                // and the comparison would prove nothing.
                allowWideKernels (false);
                run (narrow, narrowResult);
                allowWideKernels (true);
                FastReverb wide;
                wide.setParameters (*params);
                wide.prepare (spec);
                auto wideResult = input;
                run (wide, wideResult);
                // Comparing bytes is stricter than comparing values: 0.0f and -0.0f count as
                // different here.
                for (int ch = 0; ch < rc.numChannels; ++ch)
                    EXPECT_EQ (std::memcmp (narrowResult.getReadPointer (ch), wideResult.getReadPointer (ch),
                                            sizeof (float) * (size_t) input.getNumSamples()),
                               0)
                        << "channel " << ch;
            }
        }
}

//==============================================================================
// Runs the whole chain over the material in host blocks of 512, with the given settings.
juce::AudioBuffer<float> runChain (const juce::AudioBuffer<float>& input, double sampleRate, const ChainSettings& s)
{
    auto chain = std::make_unique<VocalChain>();
    // The second argument is the largest block the chain will be handed, so it has to match the
    // size given to inBlocks below.
    chain->prepare (sampleRate, 512);
    auto b = input;
    inBlocks (b, { 512 }, [&] (float* const* d, int c, int n) {
        // This buffer only refers to the channel pointers and copies no samples, so the chain's
        // output lands directly in b.
        juce::AudioBuffer<float> slice (d, c, n);
        chain->process (slice, s);
    });
    return b;
}

// The compressor as a plain per-sample loop with log10 and pow.
juce::AudioBuffer<float> referenceCompressor (const juce::AudioBuffer<float>& input, double sampleRate, float amount)
{
    auto b = input;
    // The single amount sets everything. At 60, t is 0.6, the threshold -18 dB, the ratio 4.2, the
    // slope about -0.762 and the makeup 0.762 * 30 * 0.6 * 0.4, about 5.5 dB.
    const float t = amount / 100.0f;
    const float threshold = -30.0f * t;
    const float ratio = 1.5f + 4.5f * t;
    const float makeup = (1.0f - 1.0f / ratio) * 30.0f * t * 0.4f;
    const float slope = 1.0f / ratio - 1.0f;
    const float knee = 6.0f;
    // One-pole coefficients for 4 ms and 120 ms: after that time the envelope has covered about
    // 63% of a step. At 44100 Hz the attack value is exp(-1/176.4), about 0.9943.
    const float attack = (float) std::exp (-1.0 / (0.004 * sampleRate));
    const float release = (float) std::exp (-1.0 / (0.12 * sampleRate));
    float envelope = 0.0f;

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        // The louder channel drives a single gain for both, so compression does not shift the
        // stereo balance.
        float x = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            x = std::max (x, std::abs (b.getSample (ch, i)));
        // The logarithm of zero is minus infinity, which would stay in the envelope for good, so
        // silence is given the floor of -120 dB instead.
        const float level = x > 0.0f ? std::max (-120.0f, 20.0f * std::log10 (x)) : -120.0f;
        const float o = level - threshold;
        float g = 0.0f;
        // A soft knee 6 dB wide around the threshold. At o = -3 the curve gives 0, at o = 0 it
        // gives slope * 9 / 12, and at o = 3 it gives slope * 36 / 12 = 3 * slope, which meets the
        // straight line, so there is no jump at either end.
        if (2.0f * o < -knee)
            g = 0.0f;
        else if (knee >= 2.0f * std::abs (o))
            g = slope * (o + knee / 2.0f) * (o + knee / 2.0f) / (2.0f * knee);
        else
            g = slope * o;
        // The envelope is a gain in dB, zero or below. A target under it means more reduction is
        // wanted, hence the attack time; otherwise the gain recovers at the release time.
        const float a = envelope > g ? attack : release;
        envelope = (1.0f - a) * g + a * envelope;
        const float e = envelope + makeup;
        const float factor = e <= -100.0f ? 0.0f : std::pow (10.0f, e / 20.0f);
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            b.setSample (ch, i, b.getSample (ch, i) * factor);
    }
    return b;
}

// The compressor's level and gain through log/exp against log10/pow: 1e-5 of the peak.
TEST (PerformanceEquivalence, CompressorMatchesThePlainFormulation)
{
    // The material peaks at 0.8 at most, about -1.9 dB. At amount 1 the threshold is -0.3 dB, so
    // the signal gets no further than the knee; the higher amounts bring in the straight slope as
    // well.
    for (const auto& rc : rateCases)
        for (float amount : { 1.0f, 60.0f, 100.0f })
        {
            SCOPED_TRACE (juce::String (rc.sampleRate) + " Hz, " + juce::String (rc.numChannels) + " channel(s), comp "
                          + juce::String (amount));
            const auto input = burstMaterial (rc.sampleRate, rc.numChannels, 1.0);
            auto s = bareSettings();
            s.compOn = true;
            s.comp = amount;
            // The two signals are compared sample by sample with no offset, so the chain must add
            // no latency with these settings.
            EXPECT_LE (normalisedError (referenceCompressor (input, rc.sampleRate, amount), runChain (input, rc.sampleRate, s)), 1.0e-5);
        }
}

// The de-esser with the framework's crossover, log10 and pow, per sample.
juce::AudioBuffer<float> referenceDeEsser (const juce::AudioBuffer<float>& input, double sampleRate, float amount)
{
    auto b = input;
    juce::dsp::LinkwitzRileyFilter<float> splitter;
    splitter.prepare ({ sampleRate, 512, 2 });
    // At the rates tested the cap at 0.45 of the sample rate is far above 5500 Hz and has no
    // effect. It would take over below about 12.2 kHz, to keep the crossover under half the sample
    // rate.
    splitter.setCutoffFrequency (std::min (5500.0f, (float) (0.45 * sampleRate)));
    const float attack = (float) std::exp (-1.0 / (0.001 * sampleRate));
    const float release = (float) std::exp (-1.0 / (0.06 * sampleRate));
    // At amount 35 the threshold is -23.55 dB and the reduction stops at 10.9 dB.
    const float threshold = -12.0f - 0.33f * amount;
    const float deepest = 6.0f + 0.14f * amount;
    float envelope = 0.0f;

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        float low[2] {}, high[2] {}, x = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
        {
            splitter.processSample (ch, b.getSample (ch, i), low[ch], high[ch]);
            // Only the high band feeds the detector, so loud low notes do not trigger any
            // reduction.
            x = std::max (x, std::abs (high[ch]));
        }
        const float level = x > 0.0f ? std::max (-120.0f, 20.0f * std::log10 (x)) : -120.0f;
        // Takes 0.75 dB off for each dB over the threshold, up to the limit. At amount 35 a level
        // of -10 dB is 13.55 dB over and asks for about -10.2 dB; a level of -5 dB would ask for
        // -13.9 dB and is held at -10.9 dB.
        const float target = std::max (level > threshold ? -(level - threshold) * 0.75f : 0.0f, -deepest);
        const float a = envelope > target ? attack : release;
        envelope = (1.0f - a) * target + a * envelope;
        const float factor = envelope <= -100.0f ? 0.0f : std::pow (10.0f, envelope / 20.0f);
        // The gain touches the high band alone and the low band is added back unchanged. Even
        // without reduction the sum is the crossover's all-pass and not the input, so the result
        // has to be compared with this reference and not with the dry signal.
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            b.setSample (ch, i, factor * high[ch] + low[ch]);
    }
    return b;
}

// The de-esser's level and gain through log/exp: 1e-5 of the peak.
TEST (PerformanceEquivalence, DeEsserMatchesThePlainFormulation)
{
    for (const auto& rc : rateCases)
        for (float amount : { 0.5f, 35.0f, 100.0f })
        {
            SCOPED_TRACE (juce::String (rc.sampleRate) + " Hz, " + juce::String (rc.numChannels) + " channel(s), deess "
                          + juce::String (amount));
            const auto input = burstMaterial (rc.sampleRate, rc.numChannels, 1.0);
            DeEsser deEsser;
            deEsser.prepare ({ rc.sampleRate, 512, 2 });
            auto result = input;
            // The stage is run by itself in alternating lengths, so filter and envelope state has
            // to carry over from one block to the next at uneven boundaries.
            inBlocks (result, { 512, 100 }, [&] (float* const* d, int c, int n) {
                juce::AudioBuffer<float> slice (d, c, n);
                deEsser.process (slice, test::deEssing (amount));
            });
            EXPECT_LE (normalisedError (referenceDeEsser (input, rc.sampleRate, amount), result), 1.0e-5);
        }
}

// Saturation (drive curve, exciter, tone shelf) with the library's tanh: 1e-5 of the peak.
TEST (PerformanceEquivalence, SaturationMatchesThePlainFormulation)
{
    for (const auto& rc : rateCases)
        for (float drive : { 45.0f, 100.0f })
        {
            SCOPED_TRACE (juce::String (rc.sampleRate) + " Hz, " + juce::String (rc.numChannels) + " channel(s), drive "
                          + juce::String (drive));
            const float tone = 65.0f;
            const auto input = burstMaterial (rc.sampleRate, rc.numChannels, 1.0);

            auto expected = input;
            // Dividing by k after the curve keeps the gain of small signals at 1, so more drive
            // means more bending and not more level at the quiet end. Drive 45 gives k = 3.25 and
            // drive 100 gives k = 6.
            const float d = drive / 100.0f, k = 1.0f + 5.0f * d;
            for (int ch = 0; ch < rc.numChannels; ++ch)
            {
                // Filters are created anew for each channel, so both start silent and share no
                // state.
                juce::dsp::IIR::Filter<float> exciter (juce::dsp::IIR::Coefficients<float>::makeHighPass (rc.sampleRate, 3500.0f));
                // The tone runs from -6 to +6 dB around 50. Here 65 gives 15 / 50 * 6 = 1.8 dB, a
                // gain of about 1.23.
                juce::dsp::IIR::Filter<float> shelf (juce::dsp::IIR::Coefficients<float>::makeHighShelf (
                    rc.sampleRate, 3000.0f, 0.7f, std::pow (10.0f, (tone - 50.0f) / 50.0f * 6.0f / 20.0f)));
                for (int i = 0; i < input.getNumSamples(); ++i)
                {
                    const float x = input.getSample (ch, i);
                    // The exciter is fed the clean input and not the driven signal. Its output is
                    // added after the drive curve, and the shelf then shapes the sum, so
                    // exchanging these steps would change the sound.
                    const float h = exciter.processSample (x);
                    const float y = std::tanh (k * x) / k + std::tanh (10.0f * h) * 0.1f * d * 0.8f;
                    expected.setSample (ch, i, shelf.processSample (y));
                }
            }

            auto s = bareSettings();
            s.colorOn = s.satOn = true;
            s.drive = drive;
            s.tone = tone;
            EXPECT_LE (normalisedError (expected, runChain (input, rc.sampleRate, s)), 1.0e-5);
        }
}

// The EQ's console colouring after the four bands, with the library's tanh: 1e-5 of the peak.
TEST (PerformanceEquivalence, ConsoleMatchesThePlainFormulation)
{
    for (const auto& rc : rateCases)
    {
        SCOPED_TRACE (juce::String (rc.sampleRate) + " Hz, " + juce::String (rc.numChannels) + " channel(s)");
        // The entries are in band order: body, mud, presence, air. Only the gains are copied into
        // the settings below, so these frequencies have to equal the ones bareSettings() leaves in
        // place.
        const float gains[] = { -3.0f, -4.0f, 3.0f, 3.0f };
        const float freqs[] = { 150.0f, 400.0f, 4500.0f, 12000.0f };
        auto input = burstMaterial (rc.sampleRate, rc.numChannels, 1.0);
        input.applyGain (1.5f); // into the curve

        auto expected = input;
        for (int ch = 0; ch < rc.numChannels; ++ch)
        {
            std::vector<juce::dsp::IIR::Filter<float>> bands;
            for (int b = 0; b < 4; ++b)
                bands.emplace_back (makeBandCoefficients (rc.sampleRate, b, gains[b], true, freqs[b]));
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                float y = input.getSample (ch, i);
                for (auto& f : bands)
                    y = f.processSample (y);
                // Small signals pass at unity gain, while the output can't go beyond 1 / 1.2,
                // about 0.83.
                expected.setSample (ch, i, std::tanh (1.2f * y) / 1.2f);
            }
        }

        auto s = bareSettings();
        s.eqOn = s.eqConsole = true;
        s.body = gains[0];
        s.mud = gains[1];
        s.presence = gains[2];
        s.air = gains[3];
        EXPECT_LE (normalisedError (expected, runChain (input, rc.sampleRate, s)), 1.0e-5);
    }
}

// Runs the rack's inserts over the material in blocks of 512 and 100.
juce::AudioBuffer<float> runRack (const juce::AudioBuffer<float>& input, double sampleRate, const FxSettings& fx)
{
    FxRack rack;
    // 512 is the largest of the block sizes used below. The 100-sample blocks between them make
    // the effects carry their phases and delay lines across uneven boundaries.
    rack.prepare ({ sampleRate, 512, 2 });
    auto b = input;
    inBlocks (b, { 512, 100 }, [&] (float* const* d, int c, int n) {
        juce::AudioBuffer<float> slice (d, c, n);
        rack.processInserts (slice, c, n, fx, 120.0);
    });
    return b;
}

// Tremolo with a library sine and tanh per sample and channel: 1e-5 of the peak.
TEST (PerformanceEquivalence, TremoloMatchesThePlainFormulation)
{
    for (const auto& rc : rateCases)
        for (float shape : { 0.0f, 30.0f, 100.0f })
        {
            SCOPED_TRACE (juce::String (rc.sampleRate) + " Hz, " + juce::String (rc.numChannels) + " channel(s), shape "
                          + juce::String (shape));
            FxSettings fx;
            fx.fxTremOn = true;
            fx.fxTremRate = 7.3f;
            fx.fxTremDepth = 80.0f;
            fx.fxTremShape = shape;
            fx.fxTremStereo = 50.0f;
            const auto input = burstMaterial (rc.sampleRate, rc.numChannels, 1.0);

            auto expected = input;
            const double twoPi = juce::MathConstants<double>::twoPi;
            const double step = twoPi * fx.fxTremRate / rc.sampleRate;
            // The shape bends the sine towards a square: k runs from 1 at shape 0 to 12 at shape
            // 100. Dividing by tanh (k) further down makes the peaks reach 1 for any shape, so the
            // shape does not alter the depth.
            const float k = shape / 100.0f * 11.0f + 1.0f;
            // Full stereo is half a turn between the channels; the 50 used here puts the second
            // one a quarter turn ahead.
            const double offset = fx.fxTremStereo * juce::MathConstants<double>::pi / 100.0;
            double phase = 0.0;
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                for (int ch = 0; ch < rc.numChannels; ++ch)
                {
                    const float lfo = std::tanh (k * (float) std::sin (phase + (ch == 1 ? offset : 0.0))) / std::tanh (k);
                    // The modulator is first brought to 0 to 1, so the effect only lowers the
                    // level. At depth 80 the gain moves between 1 and 0.2.
                    expected.setSample (ch, i, expected.getSample (ch, i) * (1.0f - fx.fxTremDepth / 100.0f * (0.5f * lfo + 0.5f)));
                }
                // The phase moves on after both channels have used it, so the offset is the only
                // difference between them. Subtracting a full turn, instead of restarting at zero,
                // keeps the fraction and with it the exact rate.
                phase += step;
                if (phase > twoPi)
                    phase -= twoPi;
            }
            EXPECT_LE (normalisedError (expected, runRack (input, rc.sampleRate, fx)), 1.0e-5);
        }
}

// Doubler with a library sine per voice and sample: 1e-5 of the peak.
TEST (PerformanceEquivalence, DoublerMatchesThePlainFormulation)
{
    for (const auto& rc : rateCases)
    {
        SCOPED_TRACE (juce::String (rc.sampleRate) + " Hz, " + juce::String (rc.numChannels) + " channel(s)");
        FxSettings fx;
        fx.fxDoublerOn = true;
        fx.fxDoublerDetune = 90.0f;
        const auto input = burstMaterial (rc.sampleRate, rc.numChannels, 1.0);
        const double sr = rc.sampleRate;

        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line;
        line.prepare ({ sr, 512, 2 });
        // The longest possible tap is voice B at full spread and detune, 38 + 3 = 41 ms, which
        // leaves room in the 80 ms line. Prepare comes first because it sets the number of
        // channels that this resize keeps.
        line.setMaximumDelayInSamples ((int) (0.08 * sr) + 4);
        auto tone = juce::dsp::IIR::Coefficients<float>::makeLowPass (sr, std::min (fx.fxDoublerTone, (float) (0.45 * sr)));
        // Both filters refer to the same coefficients but have a state each, so the voices do not
        // mix.
        juce::dsp::IIR::Filter<float> toneA (tone), toneB (tone);
        const double twoPi = juce::MathConstants<double>::twoPi;
        // Voice B starts a quarter turn ahead, and its rate of 0.33 Hz against 0.27 Hz keeps the
        // two from moving together.
        double phaseA = 0.0, phaseB = juce::MathConstants<double>::halfPi;
        const float toSamples = 0.001f * (float) sr;
        const float centreA = (fx.fxDoublerSpread / 100.0f * 20.0f + 10.0f) * toSamples;
        const float centreB = (fx.fxDoublerSpread / 100.0f * 24.0f + 14.0f) * toSamples;
        // At detune 90 the delay swings by 0.9 * 2.8 + 0.2 = 2.72 ms either side of the centre,
        // about 120 samples at 44100 Hz. Voice A's centre is at least 10 ms, so the delay stays
        // positive.
        const float depth = (fx.fxDoublerDetune / 100.0f * 2.8f + 0.2f) * toSamples;
        const float gain = fx.fxDoublerMix / 100.0f * 0.7f;

        auto expected = input;
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const bool stereo = rc.numChannels == 2;
            // expected is input and output at once, so this sample has to be read before the
            // voices are added to it.
            const float in = stereo ? (expected.getSample (0, i) + expected.getSample (1, i)) * 0.5f : expected.getSample (0, i);
            // The same signal goes into both channels of the line because each voice reads at its
            // own delay, and reading a channel also moves that channel's read position.
            line.pushSample (0, in);
            line.pushSample (1, in);
            const float tapA = toneA.processSample (line.popSample (0, (float) (std::sin (phaseA) * depth + centreA)));
            const float tapB = toneB.processSample (line.popSample (1, (float) (std::sin (phaseB) * depth + centreB)));
            phaseA += twoPi * 0.27 / sr;
            phaseB += twoPi * 0.33 / sr;
            for (auto* p : { &phaseA, &phaseB })
                if (*p > twoPi)
                    *p -= twoPi;
            if (stereo)
            {
                expected.setSample (0, i, expected.getSample (0, i) + gain * tapA);
                expected.setSample (1, i, expected.getSample (1, i) + gain * tapB);
            }
            else
            {
                // In mono both voices are averaged into the one channel, so their summed level
                // stays in line with a single voice.
                expected.setSample (0, i, expected.getSample (0, i) + gain * (tapA + tapB) * 0.5f);
            }
        }
        EXPECT_LE (normalisedError (expected, runRack (input, sr, fx)), 1.0e-5);
    }
}

// The delay's lofi mode (wobble, narrow band, tanh in the feedback) per sample with the
// library's tanh: 1e-5 of the peak.
TEST (PerformanceEquivalence, LofiDelayMatchesThePlainFormulation)
{
    for (const auto& rc : rateCases)
    {
        SCOPED_TRACE (juce::String (rc.sampleRate) + " Hz, " + juce::String (rc.numChannels) + " channel(s)");
        const double sr = rc.sampleRate;
        // g is the feedback and r the return as plain factors; the settings at the end take them
        // as 80 (percent) and 5 (out of 10).
        const float g = 0.8f, r = 0.5f;
        const auto input = burstMaterial (sr, rc.numChannels, 1.5);

        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line;
        line.prepare ({ sr, 512, 2 });
        line.setMaximumDelayInSamples ((int) (4.0 * sr) + 4);
        const float q = 0.70710678f;
        juce::dsp::IIR::Filter<float> lowPass[2], highPass[2];
        for (auto& f : lowPass)
            f.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sr, 2800.0f, q);
        for (auto& f : highPass)
            f.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sr, 450.0f, q);
        const float time = (float) (0.5 * 60.0 / 120.0 * sr); // "1/8" at 120 bpm
        const double twoPi = juce::MathConstants<double>::twoPi;
        double wow = 0.0;

        auto expected = input;
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // The wobble advances before it is used, so the first sample already lies one step
            // into the sine, unlike in the tremolo. Moving this to the end of the loop would shift
            // the whole run by one sample of phase.
            wow += twoPi * 0.6 / sr;
            if (wow > twoPi)
                wow -= twoPi;
            // The taps are read before this sample is pushed, so a delay under one sample would
            // reach a slot not yet written. With 250 ms and a swing of 1.5 ms, about 66 samples at
            // 44100 Hz, the limit isn't reached here.
            const float d = std::max (time + (float) (std::sin (wow) * 0.0015 * sr), 1.0f);
            const float inL = input.getSample (0, i);
            const float inR = rc.numChannels > 1 ? input.getSample (1, i) : inL;
            const float taps[2] = { line.popSample (0, d), line.popSample (1, d) };
            float fb[2];
            // Only the feedback passes through the band limiting and the curve; the output below
            // uses the raw taps. The first repeat is therefore unfiltered, and each later one has
            // been through the filters once more.
            for (int ch = 0; ch < 2; ++ch)
                fb[ch] = std::tanh (1.5f * highPass[ch].processSample (lowPass[ch].processSample (taps[ch]))) / 1.5f;
            // Both lines are fed even in mono, where inR equals inL, because the output then
            // averages the two taps.
            line.pushSample (0, inL + g * fb[0]);
            line.pushSample (1, inR + g * fb[1]);
            if (rc.numChannels > 1)
                for (int ch = 0; ch < 2; ++ch)
                    expected.setSample (ch, i, expected.getSample (ch, i) + r * taps[ch]);
            else
                expected.setSample (0, i, expected.getSample (0, i) + r * (taps[0] + taps[1]) * 0.5f);
        }

        auto s = bareSettings();
        s.dlyOn = s.dlyLofi = true;
        s.dlyReturn = r * 10.0f;
        s.dlyFeedback = g * 100.0f;
        s.dlyTime = 3;
        s.bpm = 120.0;
        EXPECT_LE (normalisedError (expected, runChain (input, sr, s)), 1.0e-5);
    }
}

//==============================================================================
// The chain's block-wise filter loops against the per-sample cascade they replaced, on a
// fixed input: the same numbers up to the framework's end-of-block flush of filter states
// below 1e-8, far under one rounding step of a full-scale sample.
using Filter = juce::dsp::IIR::Filter<float>;
constexpr double rate = 48000.0;
// This is an absolute limit on the sample difference, unlike the errors relative to the peak that
// normalisedError() gives to the tests above.
constexpr float tolerance = 1.0e-6f;

// Noise over a sine with a silent stretch, so filter states also ring down to nothing.
juce::AudioBuffer<float> fixedInput (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    fillNoise (b, 0.3f, 3);
    juce::AudioBuffer<float> tone (channels, length);
    fillSine (tone, rate, 220.0, 0.4f);
    for (int ch = 0; ch < channels; ++ch)
        b.addFrom (ch, 0, tone, ch, 0, length);
    // Of 48000 samples, 24000 to 35999 become silent and the signal then returns, so the filters
    // have to start again from a state that has rung down.
    b.clear (length / 2, length / 4);
    return b;
}

Filter filterWith (const std::array<float, 6>& coefficients)
{
    Filter f;
    // The six values include a0, by which the framework divides the others. The filter holds the
    // new object through a counted pointer and frees it, and reset then gives it an empty state of
    // the right order.
    f.coefficients = new juce::dsp::IIR::Coefficients<float> (coefficients);
    f.reset();
    return f;
}

// Per-sample reference of one channel; `step` maps an input sample to an output sample.
using Reference = std::function<std::function<float (float)> (int channel)>;

// Runs the chain over the whole input first and then replays each channel through a reference of
// its own. This suits only settings under which the channels do not affect one another, so a
// linked stage such as the compressor can't be checked this way.
void expectChainMatches (const ChainSettings& s, int channels, int blockSize, const Reference& makeReference)
{
    const auto input = fixedInput (channels, 48000);
    auto output = input;

    VocalChain chain;
    chain.prepare (rate, blockSize);
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, output.getNumSamples() - start);
        float* pointers[2] = { output.getWritePointer (0, start), channels > 1 ? output.getWritePointer (1, start) : nullptr };
        juce::AudioBuffer<float> block (pointers, channels, n);
        chain.process (block, s);
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        // A new step is made for each channel so that it starts with silent filters. It keeps
        // state between calls, so the samples must go through it once each and in order.
        auto step = makeReference (ch);
        float worst = 0.0f;
        for (int i = 0; i < input.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (step (input.getSample (ch, i)) - output.getSample (ch, i)));
        EXPECT_LE (worst, tolerance) << "channel " << ch << ", blocks of " << blockSize;
    }
}

struct Layout
{
    int channels, blockSize;
};
// 37 is odd and does not divide the 48000 samples, so the last block has only 11. This exercises
// the leftovers of any loop that works on several samples at a time.
constexpr Layout layouts[] = { { 2, 512 }, { 1, 512 }, { 2, 37 } };

TEST (PerformanceEquivalence, EqBandsBlockWiseMatchPerSampleCascade)
{
    for (bool console : { false, true })
        for (const auto& layout : layouts)
        {
            auto s = bareSettings();
            s.eqOn = true;
            s.eqConsole = console;
            s.body = -4.0f;
            s.mud = 3.0f;
            s.presence = 5.5f;
            s.air = -2.0f;
            s.mudOn = false; // an off band still runs its flat design

            expectChainMatches (s, layout.channels, layout.blockSize, [s] (int) {
                // The mud gain is 0 here although the settings say 3 dB: with mudOn false the
                // switch has to win over the value.
                const float gains[4] = { s.body, 0.0f, s.presence, s.air };
                const float freqs[4] = { s.bodyFreq, s.mudFreq, s.presenceFreq, s.airFreq };
                // The step is kept in a std::function, which needs a copyable callable. Sharing
                // the filters by pointer allows that and lets any copy continue from the same
                // state.
                auto bands = std::make_shared<std::array<Filter, 4>>();
                for (int b = 0; b < 4; ++b)
                    (*bands)[(size_t) b] = filterWith (makeBandCoefficientArray (rate, b, gains[b], s.eqConsole, freqs[b]));
                return [bands, console = s.eqConsole] (float x) {
                    auto& f = *bands;
                    // The innermost call runs first, so the order is body, mud, presence, air, and
                    // the console curve follows the last band.
                    const float y = f[3].processSample (f[2].processSample (f[1].processSample (f[0].processSample (x))));
                    return console ? std::tanh (1.2f * y) / 1.2f : y;
                };
            });
        }
}

TEST (PerformanceEquivalence, CutsBlockWiseMatchPerSampleFilters)
{
    for (const auto& layout : layouts)
    {
        auto s = bareSettings();
        s.lowCut = 95.0f;
        s.highCut = 9000.0f;

        expectChainMatches (s, layout.channels, layout.blockSize, [s] (int) {
            using Array = juce::dsp::IIR::ArrayCoefficients<float>;
            auto low = std::make_shared<Filter> (filterWith (Array::makeHighPass (rate, s.lowCut, 0.707f)));
            // Only the high cut's frequency goes through designFrequency(); the low cut uses its
            // setting as it is. The reference has to call it too, or the two filters would be
            // designed for different frequencies.
            auto high = std::make_shared<Filter> (filterWith (Array::makeLowPass (rate, designFrequency (rate, s.highCut), 0.707f)));
            return [low, high] (float x) { return high->processSample (low->processSample (x)); };
        });
    }
}

TEST (PerformanceEquivalence, SaturationBlockWiseMatchesPerSampleLoop)
{
    struct Case
    {
        float drive, tone;
    };
    // The three cases cover drive with a raised shelf of 18.8 / 50 * 6, about 2.26 dB, drive with
    // the tone at its flat centre, and no drive with a shelf of -3.6 dB.
    for (const auto& c : { Case { 45.0f, 68.8f }, Case { 45.0f, 50.0f }, Case { 0.0f, 20.0f } })
        for (const auto& layout : layouts)
        {
            auto s = bareSettings();
            s.colorOn = s.satOn = true;
            s.drive = c.drive;
            s.tone = c.tone;

            expectChainMatches (s, layout.channels, layout.blockSize, [s] (int) {
                // The exciter's 3500 Hz high-pass and the tone's 3000 Hz shelf, +-6 dB over the travel.
                using Array = juce::dsp::IIR::ArrayCoefficients<float>;
                auto exciter = std::make_shared<Filter> (filterWith (Array::makeHighPass (rate, 3500.0f)));
                const float shelfDb = (s.tone - 50.0f) / 50.0f * 6.0f;
                auto shelf = std::make_shared<Filter> (filterWith (Array::makeHighShelf (rate, 3000.0f, 0.7f, std::pow (10.0f, shelfDb / 20.0f))));
                const float d = s.drive / 100.0f;
                // Close to the centre the shelf is left out after the drive, so the output there
                // is the driven sum itself and not that sum passed through a flat filter.
                const bool toneActive = std::abs (s.tone - 50.0f) > 0.05f;
                return [exciter, shelf, d, toneActive] (float x) {
                    // Without drive both the curve and the exciter are bypassed and the shelf
                    // alone acts on the input. The curve would not be neutral even at k = 1, since
                    // tanh (x) still bends loud samples.
                    if (d <= 0.001f)
                        return shelf->processSample (x);
                    const float k = 1.0f + 5.0f * d;
                    const float h = exciter->processSample (x);
                    const float y = std::tanh (k * x) * (1.0f / k) + std::tanh (10.0f * h) * (0.1f * 0.8f * d);
                    return toneActive ? shelf->processSample (y) : y;
                };
            });
        }
}
} // namespace
} // namespace corvane::test
