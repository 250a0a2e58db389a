/*
 * Mixes two modulated delays of the input back into the block, one per side in stereo and averaged
 * in mono. Each stretch of samples passes through fixed stages: sine rotors give the delays, these
 * are split into whole samples and fractions, the fractions become interpolation weights, and the
 * weighted reads go through the low-pass before being added. The delay line, write position,
 * phases and filter state carry over from block to block, so prepare must run first to size the
 * line and create the coefficients that later calls overwrite.
 */
#include "engine/rack/Doubler.h"

#include "engine/dsp/WideKernels.h"

#include "engine/dsp/DelayTap.h"
#include "engine/dsp/DesignFrequency.h"
#include "engine/dsp/LanePair.h"
#include "engine/rack/Modulation.h"

namespace corvane
{
namespace
{
// The pair's two values to p[0] and p[1].
inline void storePair (float* p, FloatPair v) noexcept
{
#if CORVANE_FILTERS_SSE2
    _mm_storel_pi (reinterpret_cast<__m64*> (p), v.v);
#else
    p[0] = v.first();
    p[1] = v.second();
#endif
}

// The framework's third-order Lagrange weights of each fraction, the last three already
// multiplied by it: line[0] w[0] + line[1] w[1] + line[2] w[2] + line[3] w[3] is its read (the
// same products, summed in another order). Four fractions at a time with SSE2.
inline void lagrangeWeights (const float* frac, int n, float (*w)[4]) noexcept
{
    // Both loops share t, so the scalar one finishes what the groups of four leave: of 10
    // fractions, SSE2 takes 8 and the scalar loop 2.
    int t = 0;
#if CORVANE_FILTERS_SSE2
    const __m128 one = _mm_set1_ps (1.f), two = _mm_set1_ps (2.f), three = _mm_set1_ps (3.f),
                 sixth = _mm_set1_ps (1.f / 6.f), half = _mm_set1_ps (0.5f), sign = _mm_set1_ps (-0.0f);
    for (; t + 4 <= n; t += 4)
    {
        const __m128 f = _mm_loadu_ps (frac + t);
        const __m128 d1 = _mm_sub_ps (f, one), d2 = _mm_sub_ps (f, two), d3 = _mm_sub_ps (f, three);
        const __m128 d23 = _mm_mul_ps (d2, d3);
        __m128 w0 = _mm_xor_ps (_mm_mul_ps (_mm_mul_ps (d1, d23), sixth), sign);
        __m128 w1 = _mm_mul_ps (f, _mm_mul_ps (d23, half));
        __m128 w2 = _mm_xor_ps (_mm_mul_ps (f, _mm_mul_ps (_mm_mul_ps (d1, d3), half)), sign);
        __m128 w3 = _mm_mul_ps (f, _mm_mul_ps (_mm_mul_ps (d1, d2), sixth));
        // Until here each register holds one weight for four fractions; the transpose gives each
        // fraction its own row. The aligned stores below need w on a 16-byte boundary, which the
        // caller's array provides.
        _MM_TRANSPOSE4_PS (w0, w1, w2, w3);
        _mm_store_ps (w[t], w0);
        _mm_store_ps (w[t + 1], w1);
        _mm_store_ps (w[t + 2], w2);
        _mm_store_ps (w[t + 3], w3);
    }
#endif
    for (; t < n; ++t)
    {
        const float f = frac[t], d1 = f - 1.f, d2 = f - 2.f, d3 = f - 3.f;
        // The weights add up to 1, apart from rounding. A fraction of 1 gives 0, 1, 0, 0, a plain
        // read of the second sample; 1.5 gives -0.0625, 0.5625, 0.5625, -0.0625.
        w[t][0] = -(d1 * (d2 * d3) * (1.f / 6.f));
        w[t][1] = f * (d2 * d3 * 0.5f);
        w[t][2] = -(f * (d1 * d3 * 0.5f));
        w[t][3] = f * (d1 * d2 * (1.f / 6.f));
    }
}

// The Lagrange reads of the two voices, each from four samples in a row with its weights.
inline FloatPair lagrangePair (const float* a, const float* wa, const float* b, const float* wb) noexcept
{
#if CORVANE_FILTERS_SSE2
    const __m128 x = _mm_mul_ps (_mm_loadu_ps (a), _mm_load_ps (wa));
    const __m128 y = _mm_mul_ps (_mm_loadu_ps (b), _mm_load_ps (wb));
    const __m128 sums = _mm_add_ps (_mm_unpacklo_ps (x, y), _mm_unpackhi_ps (x, y)); // a0+a2 b0+b2 a1+a3 b1+b3
    return { _mm_add_ps (sums, _mm_movehl_ps (sums, sums)) };
#else
    // Even and odd products are summed apart, as in the SSE2 branch, because another order could
    // round differently.
    return FloatPair::of ((a[0] * wa[0] + a[2] * wa[2]) + (a[1] * wa[1] + a[3] * wa[3]),
                          (b[0] * wb[0] + b[2] * wb[2]) + (b[1] * wb[1] + b[3] * wb[3]));
#endif
}
} // namespace

const CardDescription& Doubler::card()
{
    // clang-format off
    static const CardDescription description {
        "DOUBLER", CardArt::voiceDoubles, CardAccent::pink, "fxDoublerOn", "", "", "",
        { { "fxDoublerMix", "MIX" }, { "fxDoublerSpread", "SPREAD" },
            { "fxDoublerDetune", "DETUNE" }, { "fxDoublerTone", "TONE" } },
        {
            { "Tight Double", { { "fxDoublerMix", 40.0f }, { "fxDoublerSpread", 20.0f }, { "fxDoublerDetune", 30.0f }, { "fxDoublerTone", 12000.0f } } },
            { "Wide Stack", { { "fxDoublerMix", 60.0f }, { "fxDoublerSpread", 80.0f }, { "fxDoublerDetune", 50.0f }, { "fxDoublerTone", 9000.0f } } },
            { "Lo-Fi Double", { { "fxDoublerMix", 50.0f }, { "fxDoublerSpread", 50.0f }, { "fxDoublerDetune", 80.0f }, { "fxDoublerTone", 4000.0f } } },
        },
    };
    // clang-format on
    return description;
}

void Doubler::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // At 48 kHz this is 3845 samples. The longest delay the parameter ranges allow is 41 ms, a 38
    // ms centre plus 3 ms of depth, or 1968 samples.
    lineSize = juce::jmax (4, (int) (0.08 * sampleRate) + 4 + 1);
    line.assign ((size_t) (lineSize + guard), 0.0f);

    // One set for both voices; setTone overwrites it in place from here on.
    toneSet = new juce::dsp::IIR::Coefficients<float> (juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, designFrequency (sampleRate, 1000.0f)));
    // A value no real frequency comes near makes the next setTone design the filter. Without it,
    // preparing at a new sample rate with an unchanged tone would keep the old coefficients.
    lastTone = -1.0f;
    setTone (12000.0f);
    reset();
}

void Doubler::reset()
{
    std::fill (line.begin(), line.end(), 0.0f);
    position = 0;
    for (auto& z : toneState)
        z = {};
    restartLfos();
}

void Doubler::restartLfos() noexcept
{
    phases[0] = 0.0;
    // A quarter cycle ahead of the first voice, so the two do not start their drift in step.
    phases[1] = juce::MathConstants<double>::halfPi;
}

void Doubler::setTone (float frequencyHz) noexcept
{
    // The comparison is with the last designed frequency, not the last requested one, so slow
    // movement still adds up: in steps of 0.4 Hz, the third one redesigns.
    if (std::abs (frequencyHz - lastTone) < 1.0f)
        return;

    lastTone = frequencyHz;
    const float cutoff = designFrequency (sampleRate, frequencyHz);
    *toneSet = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, cutoff);
}

void Doubler::process (juce::AudioBuffer<float>& block, const DoublerSettings& fx, double bpm) noexcept
{
    if (wideKernels())
        processWide (block, fx, bpm);
    else
        processWith (block, fx, bpm);
}

CORVANE_WIDE_BUILD void Doubler::processWide (juce::AudioBuffer<float>& block, const DoublerSettings& fx, double bpm) noexcept
{
    processWith (block, fx, bpm);
}

void Doubler::processWith (juce::AudioBuffer<float>& block, const DoublerSettings& fx, double) noexcept
{
    if (! isOn (fx))
        return;

    setTone (fx.fxDoublerTone);

    const float toSamples = 0.001f * (float) sampleRate;
    // A spread of 50 centres the voices at 20 and 26 ms, 960 and 1248 samples at 48 kHz. The depth
    // below is at most 3 ms against a centre of at least 10, so within the parameter ranges a
    // delay never nears zero.
    const float centreA = (fx.fxDoublerSpread / 100.0f * 20.0f + 10.0f) * toSamples;
    const float centreB = (fx.fxDoublerSpread / 100.0f * 24.0f + 14.0f) * toSamples;
    const float depth = (fx.fxDoublerDetune / 100.0f * 2.8f + 0.2f) * toSamples;
    const float gain = fx.fxDoublerMix / 100.0f * 0.7f;
    const double stepA = twoPi * 0.27 / sampleRate;
    const double stepB = twoPi * 0.33 / sampleRate;

    float* left = block.getWritePointer (0);
    float* right = block.getNumChannels() > 1 ? block.getWritePointer (1) : nullptr;
    float* l = line.data();

    // The two voices run the same arithmetic on different delays, so they go side by side: the
    // rotors, the Lagrange reads and the shared low-pass.
    const PairBiquad tone (toneSet->getRawCoefficients());
    FloatPair z0, z1;
    loadStates (toneState[0], toneState[1], z0, z1);

    Rotor voiceA, voiceB;
    voiceA.setStep (stepA);
    voiceB.setStep (stepB);
    const DoublePair stepCos = DoublePair::of (voiceA.stepCos, voiceB.stepCos);
    const DoublePair stepSin = DoublePair::of (voiceA.stepSin, voiceB.stepSin);
    const DoublePair depths = DoublePair::both ((double) depth);
    const DoublePair centres = DoublePair::of ((double) centreA, (double) centreB);

    const int n = block.getNumSamples();
    // Working in stretches bounds the stack arrays and restarts the rotors from the stored phases,
    // so rounding in their recursion cannot build up over a long block.
    for (int start = 0; start < n; start += rotationSpan)
    {
        const int m = juce::jmin (rotationSpan, n - start);

        // The stretch's delays, the rotors taken afresh from the phases at its start.
        float delays[2 * rotationSpan]; // voice A and B of each sample in turn
        voiceA.setPhase (phases[0]);
        voiceB.setPhase (phases[1]);
        DoublePair s = DoublePair::of (voiceA.s, voiceB.s);
        DoublePair c = DoublePair::of (voiceA.c, voiceB.c);
        for (int j = 0; j < m; ++j)
        {
            storePair (delays + 2 * j, (s * depths + centres).toFloat());
            // One step of the angle-addition formulas. The new sine waits in next because the
            // cosine line still needs the old one.
            const DoublePair next = s * stepCos + c * stepSin;
            c = c * stepCos - s * stepSin;
            s = next;
        }
        for (auto [p, step] : { std::pair { &phases[0], stepA }, std::pair { &phases[1], stepB } })
        {
            *p += m * step;
            while (*p > twoPi)
                *p -= twoPi;
        }

        int wholes[2 * rotationSpan];
        float fractions[2 * rotationSpan];
        splitDelays<LagrangeTap> (delays, 2 * m, lineSize, wholes, fractions);
        alignas (16) float weights[2 * rotationSpan][4];
        lagrangeWeights (fractions, 2 * m, weights);

        float voiced[2 * rotationSpan]; // voice A and B of each sample in turn
        for (int j = 0; j < m; ++j)
        {
            const int i = start + j;
            const float x = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
            l[position] = x;
            // Keeps the copies past the end current. With a size of 3845, a read starting at 3844
            // also takes 3845 to 3847, which repeat samples 0 to 2.
            if (position < guard)
                l[lineSize + position] = x;

            auto tapAt = [&] (int k) noexcept {
                // The write position moves downwards, so older samples lie at higher indices and
                // the delay is added. One subtraction is enough to wrap as long as the whole part
                // is below lineSize: position 3000 plus 960 gives 3960, which becomes 115.
                const int first = position + wholes[k];
                return l + (first >= lineSize ? first - lineSize : first);
            };
            const FloatPair read = lagrangePair (tapAt (2 * j), weights[2 * j], tapAt (2 * j + 1), weights[2 * j + 1]);
            storePair (voiced + 2 * j, tone.run (read, z0, z1));
            position = position == 0 ? lineSize - 1 : position - 1;
        }

        if (right != nullptr)
        {
            for (int j = 0; j < m; ++j)
            {
                left[start + j] += gain * voiced[2 * j];
                right[start + j] += gain * voiced[2 * j + 1];
            }
        }
        else
        {
            for (int j = 0; j < m; ++j)
                left[start + j] += gain * (voiced[2 * j] + voiced[2 * j + 1]) * 0.5f;
        }
    }

    // The filter ran on local copies, so its state must go back for the next block to continue
    // without a jump.
    storeStates (z0, z1, toneState[0], toneState[1]);
}
} // namespace corvane
