#include "engine/stages/DelaySend.h"

#include "engine/dsp/TailGate.h"

#include "engine/dsp/DelayTap.h"
#include "engine/dsp/DesignFrequency.h"
#include "engine/dsp/FastMath.h"
#include "engine/dsp/LanePair.h"
#include "engine/dsp/SpaceMath.h"

namespace corvane
{
namespace
{
FloatPair tanhPair (FloatPair x) noexcept
{
#if CORVANE_MATH_SSE2 && CORVANE_FILTERS_SSE2
    return { fastTanh (x.v) };
#else
    return FloatPair::of (fastTanh (x.first()), fastTanh (x.second()));
#endif
}
} // namespace

namespace
{
constexpr float butterworthQ = 0.70710678f;
constexpr float delayRampSeconds = 0.2f;
constexpr double wowHz = 0.6;
constexpr double wowDepthSeconds = 0.0015;
constexpr float lofiDrive = 1.5f;

#if CORVANE_FILTERS_SSE2
// The feedback's low-pass and high-pass as one four-lane section: the low-pass on a sample's
// pair in the low lanes, the high-pass on the previous sample's low-pass output in the high
// lanes, each lane with biquadSample's arithmetic.
struct SkewedFilters
{
    __m128 b0, b1, b2, a1, a2, z0, z1;

    SkewedFilters (const PairBiquad& low, const PairBiquad& high, FloatPair lowZ0, FloatPair lowZ1, FloatPair highZ0,
                   FloatPair highZ1) noexcept
        : b0 (_mm_movelh_ps (low.b0.v, high.b0.v)), b1 (_mm_movelh_ps (low.b1.v, high.b1.v)),
          b2 (_mm_movelh_ps (low.b2.v, high.b2.v)), a1 (_mm_movelh_ps (low.a1.v, high.a1.v)),
          a2 (_mm_movelh_ps (low.a2.v, high.a2.v)), z0 (_mm_movelh_ps (lowZ0.v, highZ0.v)),
          z1 (_mm_movelh_ps (lowZ1.v, highZ1.v))
    {
    }

    __m128 run (__m128 x) noexcept
    {
        const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), z0);
        z0 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), z1);
        z1 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
        return y;
    }

    // A run's first sample: the low-pass alone, the high-pass states kept.
    __m128 lowPassOnly (__m128 pair) noexcept
    {
        const __m128 keep0 = z0, keep1 = z1;
        const __m128 y = run (_mm_movelh_ps (pair, _mm_setzero_ps()));
        z0 = _mm_shuffle_ps (z0, keep0, _MM_SHUFFLE (3, 2, 1, 0));
        z1 = _mm_shuffle_ps (z1, keep1, _MM_SHUFFLE (3, 2, 1, 0));
        return y;
    }

    // After a run's last sample: the high-pass alone on its low-pass output (the low lanes of
    // lowOut), returned in the low lanes; the low-pass states kept.
    __m128 highPassOnly (__m128 lowOut) noexcept
    {
        const __m128 keep0 = z0, keep1 = z1;
        const __m128 y = run (_mm_movelh_ps (_mm_setzero_ps(), lowOut));
        z0 = _mm_shuffle_ps (keep0, z0, _MM_SHUFFLE (3, 2, 1, 0));
        z1 = _mm_shuffle_ps (keep1, z1, _MM_SHUFFLE (3, 2, 1, 0));
        return _mm_movehl_ps (y, y);
    }

    void store (FloatPair& lowZ0, FloatPair& lowZ1, FloatPair& highZ0, FloatPair& highZ1) const noexcept
    {
        lowZ0.v = z0;
        lowZ1.v = z1;
        highZ0.v = _mm_movehl_ps (z0, z0);
        highZ1.v = _mm_movehl_ps (z1, z1);
    }
};
#endif
} // namespace

void DelaySend::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lineSize = juce::jmax (4, (int) (4.0 * sampleRate) + 4 + 1);
    for (auto& l : line)
        l.assign ((size_t) lineSize, 0.0f);

    delayTime.reset ((int) std::floor (delayRampSeconds * sampleRate));
    delayTime.setCurrentAndTargetValue (1.0f);
    started = false;
    wowPhase = 0.0;
    gateWindow = juce::jmax (1, (int) (0.1 * sampleRate));

    // One set per filter kind, shared by both channels; later rebuilds write into these.
    lowPass = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, designFrequency (sampleRate, 9000.0f), butterworthQ);
    highPass = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 120.0f, butterworthQ);
    lofiCache = -1;
    setFilters (false);
    reset();
}

void DelaySend::reset()
{
    for (auto& l : line)
        std::fill (l.begin(), l.end(), 0.0f);
    position = 0;
    for (auto& f : filterState)
        f = {};
    quietFor = 0;
    asleep = false;
}

float DelaySend::pendingPeak (int reach) const noexcept
{
    float peak = 0.0f;
    for (const auto& l : line)
        for (int k = 1, slot = position + 1 == lineSize ? 0 : position + 1; k <= juce::jmin (reach, lineSize - 1);
             ++k, slot = slot + 1 == lineSize ? 0 : slot + 1)
            peak = juce::jmax (peak, std::abs (l[(size_t) slot]));
    return peak;
}

void DelaySend::setFilters (bool lofi) noexcept
{
    const int state = lofi ? 1 : 0;
    if (state == lofiCache)
        return;

    // Written in place into the shared sets: the filters keep their states and nothing is allocated.
    using Array = juce::dsp::IIR::ArrayCoefficients<float>;
    *lowPass = Array::makeLowPass (sampleRate, designFrequency (sampleRate, lofi ? 2800.0f : 9000.0f), butterworthQ);
    *highPass = Array::makeHighPass (sampleRate, designFrequency (sampleRate, lofi ? 450.0f : 120.0f), butterworthQ);
    lofiCache = state;
}

void DelaySend::process (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& send, const ChainSettings& s) noexcept
{
    if (! runs (s))
        return;

    const int c = block.getNumChannels();
    const int n = block.getNumSamples();
    const bool silent = TailGate::isSilent (send.getArrayOfReadPointers(), c, n);
    if (silent && asleep)
        return;
    asleep = false;

    const float target = SpaceMath::delayTimeSamples (s.dlyTime, s.bpm, sampleRate);
    if (! started)
    {
        delayTime.setCurrentAndTargetValue (target);
        started = true;
    }
    delayTime.setTargetValue (target);

    setFilters (s.dlyLofi);

    const bool lofi = s.dlyLofi;
    const bool pingPong = s.dlyPingPong;
    const float g = s.dlyFeedback / 100.0f;
    const float r = s.dlyReturn / 10.0f;
    const double wowStep = juce::MathConstants<double>::twoPi * wowHz / sampleRate;
    const double wowDepth = wowDepthSeconds * sampleRate;

    const auto* sendL = send.getReadPointer (0);
    const auto* sendR = c > 1 ? send.getReadPointer (1) : sendL;
    auto* outL = block.getWritePointer (0);
    auto* outR = c > 1 ? block.getWritePointer (1) : nullptr;

    float* lineL = line[0].data();
    float* lineR = line[1].data();

    // Both channels read the line at the same tap and run the same filter designs, so they go
    // side by side; the returns are gathered per stretch and added with vector arithmetic.
    const PairBiquad lowPassPair (lowPass->getRawCoefficients()), highPassPair (highPass->getRawCoefficients());
    FloatPair lowZ0, lowZ1, highZ0, highZ1;
    loadStates (filterState[0], filterState[1], lowZ0, lowZ1);
    loadStates (filterState[2], filterState[3], highZ0, highZ1);
    const FloatPair feedback = FloatPair::both (g);

    // The switches are fixed for the block, so each combination gets its own loop.
    auto run = [&] (auto lofiOn, auto pingPongOn) noexcept {
        constexpr bool withLofi = decltype (lofiOn)::value, withPingPong = decltype (pingPongOn)::value;
        constexpr int stretch = 64;
        float delays[stretch], tapsL[stretch], tapsR[stretch];
        int pos = position;

        // A stretch whose taps all read samples written before it, at one delay, in passes: the
        // taps of all its samples, the filters over them, the writes, the returns. Read in
        // reverse (slot order), the taps and the writes are runs of adjacent slots. The
        // arithmetic per sample is the per-sample loop's; only the order of independent steps moves.
        auto wholeStretch = [&] (const DelayTap::Split& split, int start, int m) noexcept {
            float rL[stretch], rR[stretch], fbL[stretch], fbR[stretch]; // index m - 1 - j for sample j

            // Tap j reads slots first + (m - 1 - j) and the one after, modulo the line.
            int first = pos + split.whole - (m - 1);
            first = first >= lineSize ? first - lineSize : (first < 0 ? first + lineSize : first);
            const float frac = split.frac;
            auto interpolate = [frac] (const float* l, float* out, int from, int to, int offset) noexcept {
                for (int k = from; k < to; ++k)
                    out[k] = l[offset + k] + frac * (l[offset + k + 1] - l[offset + k]);
            };
            const int unwrapped = juce::jmin (m, lineSize - 1 - first);
            interpolate (lineL, rL, 0, unwrapped, first);
            interpolate (lineR, rR, 0, unwrapped, first);
            if (unwrapped < m)
            {
                const int k = unwrapped; // reads the last slot and slot 0
                rL[k] = lineL[lineSize - 1] + frac * (lineL[0] - lineL[lineSize - 1]);
                rR[k] = lineR[lineSize - 1] + frac * (lineR[0] - lineR[lineSize - 1]);
                interpolate (lineL, rL, k + 1, m, first - lineSize);
                interpolate (lineR, rR, k + 1, m, first - lineSize);
            }

            auto tapPair = [&] (int j) noexcept { return FloatPair::of (rL[m - 1 - j], rR[m - 1 - j]); };
            auto keep = [&] (int j, FloatPair fb) noexcept {
                fbL[m - 1 - j] = fb.first();
                fbR[m - 1 - j] = fb.second();
            };
#if CORVANE_FILTERS_SSE2
            // The high-pass a sample behind the low-pass in the upper lanes of the same registers.
            SkewedFilters filters (lowPassPair, highPassPair, lowZ0, lowZ1, highZ0, highZ1);
            __m128 lowOut = filters.lowPassOnly (tapPair (0).v);
            for (int j = 1; j < m; ++j)
            {
                lowOut = filters.run (_mm_movelh_ps (tapPair (j).v, lowOut));
                keep (j - 1, FloatPair { _mm_movehl_ps (lowOut, lowOut) });
            }
            keep (m - 1, FloatPair { filters.highPassOnly (lowOut) });
            filters.store (lowZ0, lowZ1, highZ0, highZ1);
#else
            for (int j = 0; j < m; ++j)
                keep (j, highPassPair.run (lowPassPair.run (tapPair (j), lowZ0, lowZ1), highZ0, highZ1));
#endif

            // Sample j writes slot pos - j, which is slot `oldest + (m - 1 - j)` modulo the line.
            const int oldest = pos - (m - 1) < 0 ? pos - (m - 1) + lineSize : pos - (m - 1);
            const float* inL = sendL + start;
            const float* inR = sendR + start;
            auto writeRun = [&] (int from, int to, int offset) noexcept {
                for (int k = from; k < to; ++k)
                {
                    const int j = m - 1 - k;
                    if constexpr (withPingPong)
                    {
                        lineL[offset + k] = (inL[j] + inR[j]) * 0.5f + g * fbR[k];
                        lineR[offset + k] = g * fbL[k];
                    }
                    else
                    {
                        lineL[offset + k] = inL[j] + g * fbL[k];
                        lineR[offset + k] = inR[j] + g * fbR[k];
                    }
                }
            };
            const int beforeEnd = juce::jmin (m, lineSize - oldest);
            writeRun (0, beforeEnd, oldest);
            writeRun (beforeEnd, m, oldest - lineSize);
            pos = pos - m < 0 ? pos - m + lineSize : pos - m;

            float* l = outL + start;
            if (outR != nullptr)
            {
                float* rr = outR + start;
                for (int j = 0; j < m; ++j)
                {
                    l[j] += r * rL[m - 1 - j];
                    rr[j] += r * rR[m - 1 - j];
                }
            }
            else
            {
                for (int j = 0; j < m; ++j)
                    l[j] += r * (rL[m - 1 - j] + rR[m - 1 - j]) * 0.5f;
            }
        };

        for (int start = 0; start < n; start += stretch)
        {
            const int m = juce::jmin (stretch, n - start);
            const bool steady = ! withLofi && ! delayTime.isSmoothing(); // one delay for the whole stretch
            if (steady)
                delays[0] = juce::jmax (delayTime.getTargetValue(), 1.0f); // the only one read
            else
                delayTime.fill (delays, m);
            for (int i = 0; i < (steady ? 0 : m); ++i)
            {
                if constexpr (withLofi)
                {
                    wowPhase += wowStep;
                    if (wowPhase > juce::MathConstants<double>::twoPi)
                        wowPhase -= juce::MathConstants<double>::twoPi;
                    delays[i] += (float) (std::sin (wowPhase) * wowDepth);
                }
                delays[i] = juce::jmax (delays[i], 1.0f);
            }

            auto sample = [&] (int i, const DelayTap& tap) noexcept {
                const float inL = sendL[start + i];
                const float inR = sendR[start + i];

                const FloatPair v1 = FloatPair::of (lineL[tap.index1], lineR[tap.index1]);
                const FloatPair v2 = FloatPair::of (lineL[tap.index2], lineR[tap.index2]);
                const FloatPair taps = v1 + FloatPair::both (tap.frac) * (v2 - v1);

                FloatPair fb = highPassPair.run (lowPassPair.run (taps, lowZ0, lowZ1), highZ0, highZ1);
                if constexpr (withLofi)
                    fb = tanhPair (FloatPair::both (lofiDrive) * fb) / FloatPair::both (lofiDrive);
                const FloatPair back = feedback * fb;

                if constexpr (withPingPong)
                {
                    lineL[pos] = (inL + inR) * 0.5f + back.second();
                    lineR[pos] = back.first();
                }
                else
                {
                    const FloatPair written = FloatPair::of (inL, inR) + back;
                    lineL[pos] = written.first();
                    lineR[pos] = written.second();
                }
                pos = pos == 0 ? lineSize - 1 : pos - 1;

                tapsL[i] = taps.first();
                tapsR[i] = taps.second();
            };

            // Read before this sample's write, so a delay of d returns what went in d samples
            // ago. A delay that holds over the stretch is split once.
            if (steady && DelayTap::Split (delays[0], lineSize).whole >= m)
            {
                wholeStretch (DelayTap::Split (delays[0], lineSize), start, m);
                continue;
            }
            if (steady)
            {
                const DelayTap::Split split (delays[0], lineSize);
                for (int i = 0; i < m; ++i)
                    sample (i, DelayTap (pos, split, lineSize));
            }
            else
            {
                for (int i = 0; i < m; ++i)
                    sample (i, DelayTap (pos, delays[i], lineSize));
            }

            float* l = outL + start;
            if (outR != nullptr)
            {
                float* rr = outR + start;
                for (int i = 0; i < m; ++i)
                {
                    l[i] += r * tapsL[i];
                    rr[i] += r * tapsR[i];
                }
            }
            else
            {
                for (int i = 0; i < m; ++i)
                    l[i] += r * (tapsL[i] + tapsR[i]) * 0.5f;
            }
        }
        position = pos;
    };

    using On = std::true_type;
    using Off = std::false_type;
    if (lofi)
        pingPong ? run (On {}, On {}) : run (On {}, Off {});
    else
        pingPong ? run (Off {}, On {}) : run (Off {}, Off {});

    storeStates (lowZ0, lowZ1, filterState[0], filterState[1]);
    storeStates (highZ0, highZ1, filterState[2], filterState[3]);

    quietFor = silent ? quietFor + n : 0;
    if (quietFor >= gateWindow)
    {
        quietFor = 0;
        const int reach = (int) std::ceil (juce::jmax (delayTime.getCurrentValue(), delayTime.getTargetValue()) + wowDepth) + 2;
        if (r * pendingPeak (reach) < TailGate::floorLevel)
        {
            reset();
            asleep = true;
        }
    }
}
} // namespace corvane
