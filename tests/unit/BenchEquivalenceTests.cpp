// The chain's block-wise filter loops against the per-sample cascade they replaced, on a
// fixed input: the same numbers up to the framework's end-of-block flush of filter states
// below 1e-8, far under one rounding step of a full-scale sample.

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/DesignFrequency.h"
#include "engine/EqDesign.h"
#include "engine/VocalChain.h"

namespace corvane
{
namespace
{
using Filter = juce::dsp::IIR::Filter<float>;
constexpr double rate = 48000.0;
constexpr float tolerance = 1.0e-6f;

// Noise over a sine with a silent stretch, so filter states also ring down to nothing.
juce::AudioBuffer<float> fixedInput (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    test::fillNoise (b, 0.3f, 3);
    juce::AudioBuffer<float> tone (channels, length);
    test::fillSine (tone, rate, 220.0, 0.4f);
    for (int ch = 0; ch < channels; ++ch)
        b.addFrom (ch, 0, tone, ch, 0, length);
    // At 48000 samples the silence covers 24000 to 35999 and the signal then returns, so the
    // restart from decayed filter state is compared as well.
    b.clear (length / 2, length / 4);
    return b;
}

Filter filterWith (const std::array<float, 6>& coefficients)
{
    Filter f;
    f.coefficients = new juce::dsp::IIR::Coefficients<float> (coefficients);
    // The new coefficients can have another order than the filter's default ones, so the reset
    // comes after the assignment: it sizes the state to them and clears it.
    f.reset();
    return f;
}

// Per-sample reference of one channel; `step` maps an input sample to an output sample.
using Reference = std::function<std::function<float (float)> (int channel)>;

// Runs the chain over the whole input in blocks, then feeds the same input to the reference sample
// by sample and checks the largest absolute difference per channel. makeReference is called once
// per channel and must return a function with fresh filter state, since the channels may not share
// any.
void expectChainMatches (const ChainSettings& s, int channels, int blockSize, const Reference& makeReference)
{
    const auto input = fixedInput (channels, 48000);
    auto output = input;

    VocalChain chain;
    chain.prepare (rate, blockSize);
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // The last block is shorter: 512 goes into 48000 93 times and leaves 384 samples, 37
        // leaves 11.
        const int n = juce::jmin (blockSize, output.getNumSamples() - start);
        // The block only points into output, so results land there without copying. In mono the
        // second pointer is null, and the channel count of one keeps it from being used.
        float* pointers[2] = { output.getWritePointer (0, start), channels > 1 ? output.getWritePointer (1, start) : nullptr };
        juce::AudioBuffer<float> block (pointers, channels, n);
        chain.process (block, s);
    }

    for (int ch = 0; ch < channels; ++ch)
    {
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
constexpr Layout layouts[] = { { 2, 512 }, { 1, 512 }, { 2, 37 } };
} // namespace

TEST (BenchEquivalence, EqBandsBlockWiseMatchPerSampleCascade)
{
    for (bool console : { false, true })
        for (const auto& layout : layouts)
        {
            auto s = test::bareSettings();
            s.eqOn = true;
            s.eqConsole = console;
            s.body = -4.0f;
            s.mud = 3.0f;
            s.presence = 5.5f;
            s.air = -2.0f;
            s.mudOn = false; // an off band still runs its flat design

            expectChainMatches (s, layout.channels, layout.blockSize, [s] (int)
            {
                // mudOn is off, so the reference gives that band 0 dB in place of the 3 dB set
                // above.
                const float gains[4] = { s.body, 0.0f, s.presence, s.air };
                const float freqs[4] = { s.bodyFreq, s.mudFreq, s.presenceFreq, s.airFreq };
                // std::function needs a copyable target; the shared pointer lets every copy
                // advance the same filter state.
                auto bands = std::make_shared<std::array<Filter, 4>>();
                for (int b = 0; b < 4; ++b)
                    (*bands)[(size_t) b] = filterWith (makeBandCoefficientArray (rate, b, gains[b], s.eqConsole, freqs[b]));
                return [bands, console = s.eqConsole] (float x)
                {
                    auto& f = *bands;
                    const float y = f[3].processSample (f[2].processSample (f[1].processSample (f[0].processSample (x))));
                    // The curve has unit slope at zero and stays below 1 / 1.2 = 0.833; a sample
                    // of 0.5 becomes about 0.447.
                    return console ? std::tanh (1.2f * y) / 1.2f : y;
                };
            });
        }
}

TEST (BenchEquivalence, CutsBlockWiseMatchPerSampleFilters)
{
    for (const auto& layout : layouts)
    {
        auto s = test::bareSettings();
        s.lowCut = 95.0f;
        s.highCut = 9000.0f;

        expectChainMatches (s, layout.channels, layout.blockSize, [s] (int)
        {
            using Array = juce::dsp::IIR::ArrayCoefficients<float>;
            auto low = std::make_shared<Filter> (filterWith (Array::makeHighPass (rate, s.lowCut, 0.707f)));
            // The high cut's corner goes through designFrequency before the design, while the low
            // cut's setting is used directly.
            auto high = std::make_shared<Filter> (filterWith (Array::makeLowPass (rate, designFrequency (rate, s.highCut), 0.707f)));
            return [low, high] (float x) { return high->processSample (low->processSample (x)); };
        });
    }
}

TEST (BenchEquivalence, SaturationBlockWiseMatchesPerSampleLoop)
{
    struct Case
    {
        float drive, tone;
    };
    // Drive with tone, drive with a neutral tone, and tone without drive: one case for each path
    // through the reference.
    for (const auto& c : { Case { 45.0f, 68.8f }, Case { 45.0f, 50.0f }, Case { 0.0f, 20.0f } })
        for (const auto& layout : layouts)
        {
            auto s = test::bareSettings();
            s.colorOn = s.satOn = true;
            s.drive = c.drive;
            s.tone = c.tone;

            expectChainMatches (s, layout.channels, layout.blockSize, [s] (int)
            {
                // The exciter's 3500 Hz high-pass and the tone's 3000 Hz shelf, +-6 dB over the travel.
                using Array = juce::dsp::IIR::ArrayCoefficients<float>;
                auto exciter = std::make_shared<Filter> (filterWith (Array::makeHighPass (rate, 3500.0f)));
                // Tone 68.8 gives 18.8 / 50 * 6 = 2.256 dB, which the next line turns into the
                // linear factor 1.297 that makeHighShelf expects.
                const float shelfDb = (s.tone - 50.0f) / 50.0f * 6.0f;
                auto shelf = std::make_shared<Filter> (filterWith (Array::makeHighShelf (rate, 3000.0f, 0.7f, std::pow (10.0f, shelfDb / 20.0f))));
                const float d = s.drive / 100.0f;
                const bool toneActive = std::abs (s.tone - 50.0f) > 0.05f;
                return [exciter, shelf, d, toneActive] (float x)
                {
                    if (d <= 0.001f)
                        return shelf->processSample (x);
                    const float k = 1.0f + 5.0f * d;
                    const float h = exciter->processSample (x);
                    // Dividing by k keeps quiet samples near their level; drive 45 gives k = 3.25.
                    // The exciter hears the unsaturated input and is added at 0.1 * 0.8 * 0.45 =
                    // 0.036.
                    const float y = std::tanh (k * x) * (1.0f / k) + std::tanh (10.0f * h) * (0.1f * 0.8f * d);
                    return toneActive ? shelf->processSample (y) : y;
                };
            });
        }
}
} // namespace corvane
