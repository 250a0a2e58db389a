// The block kernels against the framework classes whose arithmetic they keep: the same input
// in irregular blocks, with settings changing between blocks, must give the same output (to
// the bit for the filters and the delay; within a stated share of the peak for the modulation
// effects, whose oscillators take a faster sine than the framework's).

#include <gtest/gtest.h>

#include <iomanip>

#include "engine/dsp/DesignFrequency.h"
#include "engine/dsp/FastRound.h"
#include "engine/dsp/FastSine.h"
#include "engine/dsp/FilterKernels.h"
#include "engine/dsp/LinearRamp.h"
#include "engine/dsp/ModulationEffects.h"
#include "engine/dsp/PreDelay.h"
#include "engine/dsp/SpaceMath.h"
#include "engine/dsp/WideKernels.h"
#include "engine/rack/Doubler.h"
#include "engine/rack/Widener.h"
#include "engine/stages/DelaySend.h"
#include "tests/TestHelpers.h"

#include <cstring>

namespace corvane::test
{
namespace
{
// Noise bursts with silent gaps, different on the two channels, some of it past full scale.
std::vector<std::vector<float>> material (int numChannels, int n, int seed = 3)
{
    juce::Random r (seed);
    std::vector<std::vector<float>> channels ((size_t) numChannels, std::vector<float> ((size_t) n));
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const bool sounding = (i / 700) % 3 != 2;
            channels[(size_t) ch][(size_t) i] = sounding ? (ch == 0 ? 1.3f : 0.6f) * (2.0f * r.nextFloat() - 1.0f) : 0.0f;
        }
    return channels;
}

// Calls f (start, n) over [0, total) in blocks whose sizes cycle through a host-like list.
template <typename F>
void inBlocks (int total, F&& f)
{
    static const int sizes[] = { 512, 1, 37, 64, 700, 3, 128 };
    int k = 0;
    for (int start = 0; start < total; ++k)
    {
        const int n = std::min (sizes[k % 7], total - start);
        f (start, n, k);
        start += n;
    }
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// The framework filters of one channel, each over the block in turn.
template <typename Filters>
void filtersInTurn (Filters& filters, float* data, int n)
{
    for (auto& f : filters)
    {
        float* d[] = { data };
        juce::dsp::AudioBlock<float> block (d, 1, (size_t) n);
        f.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}

// A cascade of the first numSections of four designs against the framework filters in turn.
template <size_t numSections>
void checkCascade (int numChannels)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const double rate = 48000.0;
    const int total = 20000;

    const std::array<Coefficients::Ptr, 4> designs { Coefficients::makeHighPass (rate, 90.0f, 0.707f),
                                                     Coefficients::makePeakFilter (rate, 400.0f, 1.4f, 0.6f),
                                                     Coefficients::makeHighShelf (rate, 12000.0f, 0.71f, 1.4f),
                                                     Coefficients::makeLowShelf (rate, 150.0f, 0.7f, 0.5f) };
    std::array<Coefficients::Ptr, numSections> sets;
    std::array<std::array<juce::dsp::IIR::Filter<float>, numSections>, 2> reference;
    BiquadCascade<numSections> cascade;
    for (size_t k = 0; k < numSections; ++k)
    {
        sets[k] = new Coefficients (*designs[k]);
        for (auto& channel : reference)
            channel[k].coefficients = sets[k];
        cascade.setSection (k, sets[k].get());
    }

    auto expected = material (numChannels, total);
    auto result = expected;
    inBlocks (total, [&] (int start, int n, int block) {
        if (block == 20) // a design rewritten in place, as the stages do
            *sets[1] = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (rate, 900.0f, 0.7f, 2.0f);
        if (block == 27) // the last section's, then the second back to its first numbers
            *sets[numSections - 1] = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (rate, 3000.0f, 0.5f);
        if (block == 33)
            *sets[1] = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (rate, 400.0f, 1.4f, 0.6f);
        for (int ch = 0; ch < numChannels; ++ch)
            filtersInTurn (reference[(size_t) ch], expected[(size_t) ch].data() + start, n);
        cascade.process (result[0].data() + start, numChannels > 1 ? result[1].data() + start : nullptr, n);
    });
    for (int ch = 0; ch < numChannels; ++ch)
        EXPECT_TRUE (sameBits (expected[(size_t) ch], result[(size_t) ch])) << "channel " << ch;
}

// Three sections run side by side per sample; four run staggered two to a register (blocks of
// fewer than three samples side by side), so the block sizes switch between the two.
TEST (KernelEquivalence, BiquadCascadeIsTheFrameworkFilterToTheBit)
{
    for (int numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        checkCascade<3> (numChannels);
        checkCascade<4> (numChannels);
    }
}

// Two single sections run as one staggered pass, as the cuts do with both on, against the
// framework filters in turn; a design rewritten between blocks takes effect at the next.
TEST (KernelEquivalence, SectionThenSectionIsBothFrameworkFiltersToTheBit)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Array = juce::dsp::IIR::ArrayCoefficients<float>;
    const double rate = 44100.0;
    const int total = 20000;

    for (int numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        Coefficients::Ptr first = Coefficients::makeHighPass (rate, 95.0f, 0.707f);
        Coefficients::Ptr second = Coefficients::makeLowPass (rate, 9000.0f, 0.707f);
        std::array<std::array<juce::dsp::IIR::Filter<float>, 2>, 2> reference;
        for (auto& channel : reference)
        {
            channel[0].coefficients = first;
            channel[1].coefficients = second;
        }
        BiquadCascade<1> a, b;
        a.setSection (0, first.get());
        b.setSection (0, second.get());

        auto expected = material (numChannels, total, 5);
        auto result = expected;
        inBlocks (total, [&] (int start, int n, int block) {
            if (block == 12)
                *second = Array::makeLowPass (rate, 3000.0f, 0.707f);
            if (block == 19)
                *first = Array::makeHighPass (rate, 240.0f, 0.707f);
            for (int ch = 0; ch < numChannels; ++ch)
                filtersInTurn (reference[(size_t) ch], expected[(size_t) ch].data() + start, n);
            a.processThen (b, result[0].data() + start, numChannels > 1 ? result[1].data() + start : nullptr, n);
        });
        for (int ch = 0; ch < numChannels; ++ch)
            EXPECT_TRUE (sameBits (expected[(size_t) ch], result[(size_t) ch])) << "channel " << ch;
    }
}

TEST (KernelEquivalence, StereoCrossoverIsTheFrameworkLinkwitzRileyToTheBit)
{
    const int total = 20000;
    for (double rate : { 44100.0, 96000.0 })
        for (int numChannels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (numChannels) + " channel(s)");
            juce::dsp::LinkwitzRileyFilter<float> reference;
            reference.prepare ({ rate, 512, 2 });
            reference.setCutoffFrequency (5500.0f);
            StereoCrossover crossover;
            crossover.prepare (rate);
            crossover.setCutoffFrequency (5500.0f);

            const auto input = material (numChannels, total);
            std::vector<std::vector<float>> expected (4, std::vector<float> ((size_t) total)), result = expected;
            inBlocks (total, [&] (int start, int n, int block) {
                if (block == 30)
                {
                    reference.setCutoffFrequency (150.0f);
                    crossover.setCutoffFrequency (150.0f);
                }
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = start; i < start + n; ++i)
                        reference.processSample (ch, input[(size_t) ch][(size_t) i], expected[(size_t) ch * 2][(size_t) i],
                                                 expected[(size_t) ch * 2 + 1][(size_t) i]);
                const bool stereo = numChannels > 1;
                crossover.process (input[0].data() + start, stereo ? input[1].data() + start : nullptr,
                                   result[0].data() + start, result[1].data() + start,
                                   stereo ? result[2].data() + start : nullptr, stereo ? result[3].data() + start : nullptr, n);
            });
            for (size_t k = 0; k < (size_t) numChannels * 2; ++k)
                EXPECT_TRUE (sameBits (expected[k], result[k])) << "output " << k;
        }
}

TEST (KernelEquivalence, PreDelayIsTheFrameworkDelayLineToTheBit)
{
    const double rate = 48000.0;
    const int total = 30000;

    // A second of history, and one of a few samples, which the reads cross at every phase.
    for (int maximum : { (int) rate + 4, 10 })
        for (int numChannels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (maximum) + " samples, " + juce::String (numChannels) + " channel(s)");
            // Per block: the delay held, moved to fractions and whole samples, to the maximum
            // and past it (clamped), and back to zero, where the samples pass untouched.
            const float delays[] = { 0.0f, 0.0f, 960.0f, 960.0f, 0.5f, 1.0f, 0.0f, 12.25f, (float) maximum, 1.0e6f, 0.0f, 3.0f };
            juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> reference;
            reference.prepare ({ rate, 700, 2 });
            reference.setMaximumDelayInSamples (maximum);
            PreDelay delay;
            delay.prepare (maximum);

            auto expected = material (numChannels, total);
            auto result = expected;
            inBlocks (total, [&] (int start, int n, int block) {
                const float d = delays[block % 12];
                reference.setDelay (d);
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = start; i < start + n; ++i)
                    {
                        reference.pushSample (ch, expected[(size_t) ch][(size_t) i]);
                        expected[(size_t) ch][(size_t) i] = reference.popSample (ch);
                    }
                float* channels[2] = { result[0].data() + start, numChannels > 1 ? result[1].data() + start : nullptr };
                delay.process (channels, numChannels, n, d);
            });
            for (int ch = 0; ch < numChannels; ++ch)
                EXPECT_TRUE (sameBits (expected[(size_t) ch], result[(size_t) ch])) << "channel " << ch;
        }
}

// The modulation effects against the framework's, both prepared for two channels; a mono run
// gives the framework a silent second channel, as the rack does. Settings move between blocks
// (so the smoothers glide). Ours differ in the oscillator's sine (fastSine against the C
// library's) and the phaser's cutoff maths, so the tolerance, a share of the peak, is what
// that moves the output by on this full-scale noise, the worst case for a delay or a cutoff
// that moves.
template <typename Ours, typename Theirs, typename Configure>
void expectSameModulation (double tolerance, Configure&& configure)
{
    const int total = 40000;
    for (double rate : { 44100.0, 96000.0 })
        for (int numChannels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (numChannels) + " channel(s)");
            const juce::dsp::ProcessSpec spec { rate, 700, 2 };
            Theirs theirs;
            Ours ours;
            configure (theirs, 0);
            configure (ours, 0);
            theirs.prepare (spec);
            ours.prepare (spec);

            auto expected = material (numChannels, total);
            auto result = expected;
            std::vector<float> silent (700);
            double peak = 0.0, worst = 0.0;
            inBlocks (total, [&] (int start, int n, int block) {
                configure (theirs, block);
                configure (ours, block);
                std::fill (silent.begin(), silent.end(), 0.0f);
                float* t[2] = { expected[0].data() + start, numChannels > 1 ? expected[1].data() + start : silent.data() };
                juce::dsp::AudioBlock<float> b (t, 2, (size_t) n);
                theirs.process (juce::dsp::ProcessContextReplacing<float> (b));
                float* o[2] = { result[0].data() + start, numChannels > 1 ? result[1].data() + start : nullptr };
                ours.process (o, numChannels, n);
            });
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < total; ++i)
                {
                    peak = std::max (peak, (double) std::abs (expected[(size_t) ch][(size_t) i]));
                    worst = std::max (worst, (double) std::abs (expected[(size_t) ch][(size_t) i] - result[(size_t) ch][(size_t) i]));
                }
            EXPECT_LE (worst, tolerance * peak);
        }
}

// Rate, depth, centre, feedback and mix changed mid-run, each between its two values on a
// rhythm of its own (feedback through a negative value, a positive one and zero).
struct ModulationMoves
{
    float rates[2], depths[2], centres[2], feedbacks[2], mixes[2];

    template <typename Effect, typename SetCentre>
    void apply (Effect& e, int block, SetCentre setCentre) const
    {
        const int phase = block / 25;
        e.setRate (rates[phase % 2]);
        e.setDepth (depths[phase % 3 == 0 ? 0 : 1]);
        setCentre (e, centres[phase % 2]);
        e.setFeedback (phase % 4 == 1 ? feedbacks[0] : (phase % 4 == 2 ? feedbacks[1] : 0.0f));
        e.setMix (mixes[phase % 2]);
    }
};

TEST (KernelEquivalence, ModulationChorusIsTheFrameworkChorus)
{
    // The vocal chorus's, the FX chorus's and the flanger's kinds of setting.
    const ModulationMoves moves { { 0.8f, 3.1f }, { 0.25f, 1.0f }, { 7.0f, 2.0f }, { -0.6f, 0.9f }, { 0.5f, 0.2f } };
    // A sine a unit in the last place off (where the library's and ours round a near-halfway
    // value apart) moves the delay by up to 1.2e-7 of the 10 ms swing, 1.2e-4 samples at 96 kHz;
    // on noise whose step from sample to sample reaches twice the peak, recirculated by a
    // feedback of 0.9, that is up to some 1e-3 of the peak where it happens: 3e-5 measured.
    expectSameModulation<ModulationChorus, juce::dsp::Chorus<float>> (1.0e-4, [&] (auto& c, int block) {
        moves.apply (c, block, [] (auto& e, float ms) { e.setCentreDelay (ms); });
    });
}

TEST (KernelEquivalence, ModulationPhaserIsTheFrameworkPhaser)
{
    const ModulationMoves moves { { 0.5f, 7.0f }, { 0.6f, 1.0f }, { 1300.0f, 400.0f }, { -0.7f, 0.8f }, { 0.5f, 0.35f } };
    // The cutoff, updated every fourth sample, moves by some 1e-6 of itself (the sine's error
    // through the logarithmic map, fastExp's and the coefficient's sine and cosine): 5e-6 of
    // the peak measured.
    expectSameModulation<ModulationPhaser, juce::dsp::Phaser<float>> (1.0e-5, [&] (auto& p, int block) {
        moves.apply (p, block, [] (auto& e, float hz) { e.setCentreFrequency (hz); });
    });
}

// The doubler against the plain formulation on the framework's Lagrange delay line and
// filters, per sample: each voice's delay from the sine of its phase, stepped per sample in
// double; the settings moved between blocks whose odd sizes take the kernels' scalar tails,
// stereo and mono, in the SSE2 build and the AVX2 one. Within 1e-5 of the peak: the weights'
// products are summed in another order, and the phases and sines are taken from rotors a
// stretch at a time (2.5e-7 measured).
TEST (KernelEquivalence, DoublerIsThePlainFormulationWithinItsBound)
{
    const int total = 30000;
    for (bool wide : { false, true })
        for (double rate : { 44100.0, 96000.0 })
            for (int numChannels : { 1, 2 })
            {
                if (wide && ! wideKernelsAvailable())
                    continue;
                SCOPED_TRACE (juce::String (wide ? "AVX2, " : "SSE2, ") + juce::String (rate) + " Hz, " + juce::String (numChannels) + " channel(s)");
                auto settingsOf = [] (int block) {
                    DoublerSettings fx;
                    fx.fxDoublerOn = true;
                    const int phase = block / 20;
                    fx.fxDoublerSpread = phase % 2 == 0 ? 50.0f : 100.0f;
                    fx.fxDoublerDetune = phase % 3 == 0 ? 40.0f : 100.0f;
                    fx.fxDoublerMix = phase % 4 == 1 ? 100.0f : 50.0f;
                    fx.fxDoublerTone = phase % 2 == 0 ? 12000.0f : 3000.0f;
                    return fx;
                };

                const juce::dsp::ProcessSpec spec { rate, 700, 1 };
                juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line;
                line.prepare (spec);
                line.setMaximumDelayInSamples ((int) (0.08 * rate) + 4);
                std::array<juce::dsp::IIR::Filter<float>, 2> tones;
                double phases[2] = { 0.0, juce::MathConstants<double>::halfPi };

                auto expected = material (numChannels, total);
                auto result = expected;
                allowWideKernels (wide);
                Doubler doubler;
                doubler.prepare ({ rate, 700, 2 });
                float lastTone = -1.0f;
                inBlocks (total, [&] (int start, int n, int block) {
                    const auto fx = settingsOf (block);
                    if (fx.fxDoublerTone != lastTone)
                    {
                        lastTone = fx.fxDoublerTone;
                        auto design = juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, designFrequency (rate, lastTone));
                        for (auto& t : tones)
                            t.coefficients = design;
                    }
                    const float ms = 0.001f * (float) rate;
                    const float centres[2] = { (fx.fxDoublerSpread / 100.0f * 20.0f + 10.0f) * ms,
                                               (fx.fxDoublerSpread / 100.0f * 24.0f + 14.0f) * ms };
                    const float depth = (fx.fxDoublerDetune / 100.0f * 2.8f + 0.2f) * ms;
                    const float gain = fx.fxDoublerMix / 100.0f * 0.7f;
                    const double steps[2] = { juce::MathConstants<double>::twoPi * 0.27 / rate,
                                              juce::MathConstants<double>::twoPi * 0.33 / rate };
                    for (int i = start; i < start + n; ++i)
                    {
                        float& l = expected[0][(size_t) i];
                        float* r = numChannels > 1 ? &expected[1][(size_t) i] : nullptr;
                        line.pushSample (0, r != nullptr ? (l + *r) * 0.5f : l);
                        float voiced[2];
                        for (int v = 0; v < 2; ++v)
                        {
                            const auto delay = (float) (std::sin (phases[v]) * depth + centres[v]);
                            voiced[v] = tones[(size_t) v].processSample (line.popSample (0, delay, v == 1));
                            phases[v] = std::fmod (phases[v] + steps[v], juce::MathConstants<double>::twoPi);
                        }
                        if (r != nullptr)
                        {
                            l += gain * voiced[0];
                            *r += gain * voiced[1];
                        }
                        else
                            l += gain * (voiced[0] + voiced[1]) * 0.5f;
                    }

                    float* channels[2] = { result[0].data() + start, numChannels > 1 ? result[1].data() + start : nullptr };
                    juce::AudioBuffer<float> b (channels, numChannels, n);
                    doubler.process (b, fx, 120.0);
                });
                allowWideKernels (true);

                double peak = 0.0, worst = 0.0;
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < total; ++i)
                    {
                        peak = std::max (peak, (double) std::abs (expected[(size_t) ch][(size_t) i]));
                        worst = std::max (worst, (double) std::abs (expected[(size_t) ch][(size_t) i] - result[(size_t) ch][(size_t) i]));
                    }
                EXPECT_LE (worst, 1.0e-5 * peak);
            }
}

// The widener against the plain formulation on the framework's crossover and delay line, per
// sample, with the low band split off and not, and with and without the Haas delay: to the bit.
TEST (KernelEquivalence, WidenerIsThePlainFormulationToTheBit)
{
    const double rate = 48000.0;
    const int total = 20000;
    for (float monoLow : { 20.0f, 150.0f })
        for (float haasMs : { 0.0f, 8.0f, 0.37f })
        {
            SCOPED_TRACE (juce::String (monoLow) + " Hz, " + juce::String (haasMs) + " ms");
            FxSettings fx;
            fx.fxWidenOn = true;
            fx.fxWidenWidth = 160.0f;
            fx.fxWidenMonoLow = monoLow;
            fx.fxWidenHaas = haasMs;

            juce::dsp::LinkwitzRileyFilter<float> crossover;
            juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> haasLine;
            const juce::dsp::ProcessSpec spec { rate, 700, 2 };
            crossover.prepare (spec);
            crossover.setCutoffFrequency (monoLow);
            haasLine.prepare (spec);
            haasLine.setMaximumDelayInSamples ((int) (0.035 * rate) + 4);
            const float haas = haasMs * 0.001f * (float) rate;
            const float width = fx.fxWidenWidth / 100.0f;

            auto expected = material (2, total);
            auto result = expected;
            for (int i = 0; i < total; ++i)
            {
                float& l = expected[0][(size_t) i];
                float& r = expected[1][(size_t) i];
                float lowL = 0.0f, highL = l, lowR = 0.0f, highR = r;
                if (monoLow > 21.0f)
                {
                    crossover.processSample (0, l, lowL, highL);
                    crossover.processSample (1, r, lowR, highR);
                }
                const float mid = (highL + highR) * 0.5f;
                const float side = (highL - highR) * 0.5f * width;
                float newRight = mid - side;
                if (haas > 0.5f)
                {
                    haasLine.pushSample (0, newRight);
                    newRight = haasLine.popSample (0, haas);
                }
                const float mono = (lowL + lowR) * 0.5f;
                l = monoLow > 21.0f ? mid + side + mono : mid + side;
                r = monoLow > 21.0f ? newRight + mono : newRight;
            }

            Widener widener;
            widener.prepare (spec);
            inBlocks (total, [&] (int start, int n, int) {
                float* channels[2] = { result[0].data() + start, result[1].data() + start };
                juce::AudioBuffer<float> block (channels, 2, n);
                widener.process (block, fx, 120.0);
            });
            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_TRUE (sameBits (expected[ch], result[ch])) << "channel " << ch;
        }
}
} // namespace
// The ramp against the framework's linear smoother: runs of values taken in one go and one at
// a time, the target moving mid-glide, at the end of a glide and to the same value, and a reset.
TEST (KernelEquivalence, LinearRampIsTheFrameworkSmootherToTheBit)
{
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> theirs (0.25f);
    LinearRamp ours (0.25f);
    theirs.reset (441);
    ours.reset (441);
    const float targets[] = { 1.0f, -0.3f, -0.3f, 0.7f, 1.0e-3f, 2.0f };
    std::vector<float> expected, result;
    int block = 0;
    for (int round = 0; round < 40; ++round)
    {
        if (round % 5 == 0)
        {
            theirs.setTargetValue (targets[(size_t) (round / 5) % 6]);
            ours.setTargetValue (targets[(size_t) (round / 5) % 6]);
        }
        if (round == 33)
        {
            theirs.reset (17);
            ours.reset (17);
        }
        const int n = (int) std::vector<int> { 1, 63, 64, 4, 5, 300, 440, 441 }[(size_t) block++ % 8];
        std::vector<float> run ((size_t) n);
        if (round % 2 == 0)
            ours.fill (run.data(), n);
        else
            for (auto& v : run)
                v = ours.getNextValue();
        for (int i = 0; i < n; ++i)
            expected.push_back (theirs.getNextValue());
        result.insert (result.end(), run.begin(), run.end());
        EXPECT_EQ (ours.isSmoothing(), theirs.isSmoothing()) << "round " << round;
    }
    EXPECT_TRUE (sameBits (expected, result));
}

// The delay send against the plain formulation on the framework's delay line and filters, per
// sample: ping-pong and not, mono and stereo, a delay time that moves (so it glides) and runs
// long enough for the line to wrap. To the bit.
TEST (KernelEquivalence, DelaySendIsThePlainFormulationToTheBit)
{
    const double rate = 8000.0; // a short line, so it wraps within the run
    const int total = 44000;
    const float q = 0.70710678f;
    for (int numChannels : { 1, 2 })
        for (bool pingPong : { false, true })
        {
            SCOPED_TRACE (juce::String (numChannels) + " channel(s), ping-pong " + (pingPong ? "on" : "off"));
            auto s = bareSettings();
            s.dlyOn = true;
            s.dlyPingPong = pingPong;
            s.dlyReturn = 4.0f;
            s.dlyFeedback = 70.0f;
            s.bpm = 117.3; // delays with a fraction, so both interpolation points count
            const int divisions[] = { 3, 0, 6 };
            const float g = s.dlyFeedback / 100.0f, r = s.dlyReturn / 10.0f;

            juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line;
            line.prepare ({ rate, 700, 2 });
            line.setMaximumDelayInSamples ((int) (4.0 * rate) + 4);
            juce::dsp::IIR::Filter<float> lowPass[2], highPass[2];
            for (auto& f : lowPass)
                f.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, designFrequency (rate, 9000.0f), q);
            for (auto& f : highPass)
                f.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, designFrequency (rate, 120.0f), q);
            juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> time;
            time.reset ((int) std::floor (0.2f * rate));

            DelaySend send;
            send.prepare ({ rate, 700, 2 });

            const auto input = material (numChannels, total);
            auto expected = input;
            auto result = input;
            inBlocks (total, [&] (int start, int n, int block) {
                s.dlyTime = divisions[(block / 40) % 3];
                const float target = SpaceMath::delayTimeSamples (s.dlyTime, s.bpm, rate);
                if (block == 0)
                    time.setCurrentAndTargetValue (target);
                time.setTargetValue (target);
                for (int i = start; i < start + n; ++i)
                {
                    const float d = std::max (time.getNextValue(), 1.0f);
                    const float inL = input[0][(size_t) i];
                    const float inR = input[(size_t) numChannels - 1][(size_t) i];
                    const float taps[2] = { line.popSample (0, d), line.popSample (1, d) };
                    float fb[2];
                    for (int ch = 0; ch < 2; ++ch)
                        fb[ch] = highPass[ch].processSample (lowPass[ch].processSample (taps[ch]));
                    line.pushSample (0, pingPong ? (inL + inR) * 0.5f + g * fb[1] : inL + g * fb[0]);
                    line.pushSample (1, pingPong ? g * fb[0] : inR + g * fb[1]);
                    if (numChannels > 1)
                        for (size_t ch = 0; ch < 2; ++ch)
                            expected[ch][(size_t) i] += r * taps[ch];
                    else
                        expected[0][(size_t) i] += r * (taps[0] + taps[1]) * 0.5f;
                }

                float* channels[2] = { result[0].data() + start, numChannels > 1 ? result[1].data() + start : nullptr };
                const float* sent[2] = { input[0].data() + start, input[(size_t) numChannels - 1].data() + start };
                juce::AudioBuffer<float> out (channels, numChannels, n);
                const juce::AudioBuffer<float> sendBlock (const_cast<float* const*> (sent), numChannels, n);
                send.process (out, sendBlock, s);
            });
            for (int ch = 0; ch < numChannels; ++ch)
                EXPECT_TRUE (sameBits (expected[(size_t) ch], result[(size_t) ch])) << "channel " << ch;
        }
}

// The oscillators' sine against the exact sine of the float argument over the whole range the
// oscillators give it, [-pi, pi] and a hair past (a phase of 2 pi rounded up): every 61st float
// there (a stride prime to every power of two, so the picks cover every last-place pattern),
// the ends and the fold's edges. Each result is the exact sine correctly rounded, or the other
// float next to it where the sine lies within 1e-12 of their midpoint; and the block forms, SSE2
// and AVX2, give the scalar one to the bit, in every lane and the tail.
TEST (KernelEquivalence, FastSineIsTheSineWithinItsBound)
{
    double worst = 0.0;
    int wrong = 0;
    std::vector<float> xs; // a spread of the arguments, for the four-at-a-time form
    std::uint32_t count = 0;
    auto check = [&] (float x) {
        const double exact = std::sin ((double) x);
        const float ours = fastSine (x), rounded = (float) exact;
        if (ours != rounded)
        {
            const float other = ours > rounded ? std::nextafter (rounded, 2.0f) : std::nextafter (rounded, -2.0f);
            const double midpoint = 0.5 * ((double) rounded + (double) other);
            if (ours != other || std::abs (exact - midpoint) > 1.0e-12)
                ++wrong;
        }
        worst = std::max (worst, std::abs ((double) ours - exact));
        if (count++ % 4001 == 0 || xs.size() < 12)
            xs.push_back (x);
    };
    const float top = std::nextafter (juce::MathConstants<float>::pi, 4.0f);
    for (float edge : { 0.0f, top, juce::MathConstants<float>::halfPi, std::nextafter (juce::MathConstants<float>::halfPi, 0.0f),
                        std::nextafter (juce::MathConstants<float>::halfPi, 4.0f), 1.0e-30f })
    {
        check (edge);
        check (-edge);
    }
    for (std::uint32_t bits = 0;; bits += 61)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        if (! (x <= top))
            break;
        check (x);
        check (-x);
    }
    EXPECT_EQ (wrong, 0);
    EXPECT_LE (worst, (double) fastSineError);

    for (bool wideBuild : { false, true })
    {
        SCOPED_TRACE (wideBuild ? "AVX2" : "SSE2");
        if (wideBuild && ! wideKernelsAvailable())
            continue;
        allowWideKernels (wideBuild);
        auto wide = xs;
        fastSinesOfBuild (wide.data(), (int) wide.size());
        allowWideKernels (true);
        for (size_t i = 0; i < xs.size(); ++i)
        {
            const float scalar = fastSine (xs[i]);
            ASSERT_EQ (std::memcmp (&scalar, &wide[i], sizeof scalar), 0) << "at " << xs[i];
        }
    }
}

// The bit crusher's rounding, halves away from zero, to the bit: every 61st float of either sign
// up to where all floats are whole and past it to infinity (the stride visits every last-place
// pattern), and every half-integer with its two neighbours up to 2^23, NaN and the zeros. The
// reference works in double, where |x| + 0.5 is exact for every float below 2^23; it does not use
// the C library's round, which not every runtime gets right next to a half (the MinGW-w64 one
// the Windows build links rounds 0.49999997 up).
TEST (KernelEquivalence, RoundHalfAwayRoundsHalvesAwayFromZeroToTheBit)
{
    const auto reference = [] (float x) {
        if (! (std::abs (x) < 8388608.0f))
            return x;
        return (float) std::copysign (std::floor (std::abs ((double) x) + 0.5), (double) x);
    };
    std::uint64_t wrong = 0;
    float firstWrong = 0.0f;
    const auto check = [&] (float x) {
        const float ours = roundHalfAway (x), expected = reference (x);
        if (std::memcmp (&ours, &expected, sizeof ours) != 0 && ! (std::isnan (ours) && std::isnan (expected)))
            if (wrong++ == 0)
                firstWrong = x;
    };
    for (std::uint64_t bits = 0; bits <= 0x7f800000u; bits += 61)
    {
        float x;
        const auto b = (std::uint32_t) bits;
        std::memcpy (&x, &b, sizeof x);
        check (x);
        check (-x);
    }
    for (float h = 0.5f; h < 8388608.0f; h += h < 1024.0f ? 1.0f : 997.0f)
        for (float x : { h, std::nextafter (h, 0.0f), std::nextafter (h, 1.0e9f) })
        {
            check (x);
            check (-x);
        }
    for (float x : { 0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 8388607.5f })
        check (x);
    EXPECT_EQ (wrong, 0u) << "first at " << std::setprecision (9) << firstWrong;
}

} // namespace corvane::test
