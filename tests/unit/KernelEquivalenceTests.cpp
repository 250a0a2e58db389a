// The block kernels against the framework classes whose arithmetic they keep: the same input
// in irregular blocks, with settings changing between blocks, must give the same output (to
// the bit for the filters and the delay; within the equivalence rule's 1e-6 of the peak for
// the modulation effects, which in fact match to the bit as well).

#include <gtest/gtest.h>

#include "engine/FilterKernels.h"
#include "engine/ModulationEffects.h"
#include "engine/PreDelay.h"
#include "engine/rack/Widener.h"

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
            for (auto& f : reference[(size_t) ch])
            {
                float* d[] = { expected[(size_t) ch].data() + start };
                juce::dsp::AudioBlock<float> b (d, 1, (size_t) n);
                f.process (juce::dsp::ProcessContextReplacing<float> (b));
            }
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
                for (auto& f : reference[(size_t) ch])
                {
                    float* d[] = { expected[(size_t) ch].data() + start };
                    juce::dsp::AudioBlock<float> audio (d, 1, (size_t) n);
                    f.process (juce::dsp::ProcessContextReplacing<float> (audio));
                }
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
    const int total = 30000, maximum = (int) rate + 4;
    // Per block: the delay held, moved to fractions and whole samples, to the maximum and
    // past it (clamped), and back to zero, where the samples pass untouched.
    const float delays[] = { 0.0f, 0.0f, 960.0f, 960.0f, 0.5f, 1.0f, 0.0f, 12.25f, (float) maximum, 1.0e6f, 0.0f, 3.0f };

    for (int numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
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
// (so the smoothers glide), and the tolerance is the equivalence rule's, 1e-6 of the peak.
template <typename Ours, typename Theirs, typename Configure>
void expectSameModulation (Configure&& configure)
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
            EXPECT_LE (worst, 1.0e-6 * peak);
        }
}

TEST (KernelEquivalence, ModulationChorusIsTheFrameworkChorus)
{
    // The vocal chorus's, the FX chorus's and the flanger's kinds of setting, changed mid-run.
    expectSameModulation<ModulationChorus, juce::dsp::Chorus<float>> ([] (auto& c, int block) {
        const int phase = block / 25;
        c.setRate (phase % 2 == 0 ? 0.8f : 3.1f);
        c.setDepth (phase % 3 == 0 ? 0.25f : 1.0f);
        c.setCentreDelay (phase % 2 == 0 ? 7.0f : 2.0f);
        c.setFeedback (phase % 4 == 1 ? -0.6f : (phase % 4 == 2 ? 0.9f : 0.0f));
        c.setMix (phase % 2 == 0 ? 0.5f : 0.2f);
    });
}

TEST (KernelEquivalence, ModulationPhaserIsTheFrameworkPhaser)
{
    expectSameModulation<ModulationPhaser, juce::dsp::Phaser<float>> ([] (auto& p, int block) {
        const int phase = block / 25;
        p.setRate (phase % 2 == 0 ? 0.5f : 7.0f);
        p.setDepth (phase % 3 == 0 ? 0.6f : 1.0f);
        p.setCentreFrequency (phase % 2 == 0 ? 1300.0f : 400.0f);
        p.setFeedback (phase % 4 == 1 ? -0.7f : (phase % 4 == 2 ? 0.8f : 0.0f));
        p.setMix (phase % 2 == 0 ? 0.5f : 0.35f);
    });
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
} // namespace corvane::test
