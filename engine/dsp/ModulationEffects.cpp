#include "engine/dsp/ModulationEffects.h"

#include "engine/dsp/DelayTap.h"
#include "engine/dsp/FastMath.h"
#include "engine/dsp/FastSine.h"
#include "engine/dsp/LanePair.h"
#include "engine/dsp/WideKernels.h"

namespace corvane
{
namespace
{
constexpr double smoothingSeconds = 0.05;
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float halfPi = juce::MathConstants<float>::halfPi;

// Ramps are applied a stretch at a time: the stretch's values in a row, then vector arithmetic.
constexpr int stretch = 64;

// The framework's linear dry/wet mixer: wet scaled, dry scaled, then summed; here in one pass.
void mixDryWet (float* const* channels, juce::AudioBuffer<float>& dry, int numChannels, int n, LinearRamp& wetVolume,
                LinearRamp& dryVolume) noexcept
{
    if (! wetVolume.isSmoothing() && ! dryVolume.isSmoothing())
    {
        const float wetGain = wetVolume.getTargetValue(), dryGain = dryVolume.getTargetValue();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* wet = channels[ch];
            const float* d = dry.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
                wet[i] = wet[i] * wetGain + d[i] * dryGain;
        }
        return;
    }

    float wetGains[stretch], dryGains[stretch];
    for (int start = 0; start < n; start += stretch)
    {
        const int m = juce::jmin (stretch, n - start);
        wetVolume.fill (wetGains, m);
        dryVolume.fill (dryGains, m);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* wet = channels[ch] + start;
            const float* d = dry.getReadPointer (ch, start);
            for (int i = 0; i < m; ++i)
                wet[i] = wet[i] * wetGains[i] + d[i] * dryGains[i];
        }
    }
}

// The chorus's delay line for C channels that sit at the same position (C is 1 or 2): the
// input minus the last feedback written, then read at the sample's tap, shared by the channels.
template <size_t C>
void runChorusLines (float* const* data, float* const* lines, int lineSize, int& position, float* lastOutput,
                     LinearRamp* feedback, const float* delays, int n) noexcept
{
    int pos = position;
    float last[C], gains[C][(size_t) stretch], fractions[stretch];
    int wholes[stretch];
    for (size_t ch = 0; ch < C; ++ch)
        last[ch] = lastOutput[ch];

    for (int start = 0; start < n; start += stretch)
    {
        const int m = juce::jmin (stretch, n - start);
        for (size_t ch = 0; ch < C; ++ch)
            feedback[ch].fill (gains[ch], m);
        splitDelays<DelayTap> (delays + start, m, lineSize, wholes, fractions);

        for (int i = 0; i < m; ++i)
        {
            const DelayTap tap (pos, DelayTap::Split (wholes[i], fractions[i]), lineSize);
            for (size_t ch = 0; ch < C; ++ch)
            {
                float* l = lines[ch];
                float& x = data[ch][start + i];
                l[pos] = x - last[ch];
                const float output = tap.read (l);
                x = output;
                last[ch] = output * gains[ch][i];
            }
            pos = pos == 0 ? lineSize - 1 : pos - 1;
        }
    }

    position = pos;
    for (size_t ch = 0; ch < C; ++ch)
        lastOutput[ch] = last[ch];
}

// A ramp at its target at once.
void settle (LinearRamp& ramp) noexcept
{
    ramp.setCurrentAndTargetValue (ramp.getTargetValue());
}
} // namespace

//==============================================================================
template <typename Effect>
void ModulationBase<Effect>::prepareModulation (const juce::dsp::ProcessSpec& spec, int oscillatorStep)
{
    sampleRate = spec.sampleRate;
    maxBlock = (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize);
    dry.setSize (2, maxBlock, false, false, true);

    oscSampleRate = (float) (sampleRate / (double) oscillatorStep);
    oscVolumeRate = sampleRate / (double) oscillatorStep;
    phase.reset();
    frequency.reset (oscSampleRate, smoothingSeconds);
}

template <typename Effect>
void ModulationBase<Effect>::resetModulation() noexcept
{
    lastOutput.fill (0.0f);
    phase.reset();
    frequency.reset (oscSampleRate, smoothingSeconds);
    dryVolume.reset (sampleRate, smoothingSeconds);
    wetVolume.reset (sampleRate, smoothingSeconds);
    oscVolume.reset (oscVolumeRate, smoothingSeconds);
    for (auto& v : feedbackVolume)
        v.reset (sampleRate, smoothingSeconds);
    settled = false;
}

template <typename Effect>
void ModulationBase<Effect>::update() noexcept
{
    frequency.setTargetValue (rate);
    oscVolume.setTargetValue (depth * oscVolumeMultiplier);
    const float wet = juce::jlimit (0.0f, 1.0f, mix);
    dryVolume.setTargetValue (1.0f - wet);
    wetVolume.setTargetValue (wet);
    for (auto& v : feedbackVolume)
        v.setTargetValue (feedback);
}

// The phase advanced per sample by the frequency smoother's value (per sample while it glides),
// in a row as the framework's float phase does, then the sines of the whole run at once.
template <typename Effect>
void ModulationBase<Effect>::runOscillator (float* out, int n) noexcept
{
    const float baseIncrement = twoPi / oscSampleRate;
    auto p = phase; // a local copy stays in a register
    if (frequency.isSmoothing())
    {
        frequency.fill (out, n);
        for (int i = 0; i < n; ++i)
            out[i] = p.advance (baseIncrement * out[i]) - pi;
    }
    else
    {
        const float increment = baseIncrement * frequency.getNextValue();
        for (int i = 0; i < n; ++i)
            out[i] = p.advance (increment) - pi;
    }
    phase = p;
    fastSinesOfBuild (out, n);
}

template <typename Effect>
void ModulationBase<Effect>::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, 2);
    if (numChannels <= 0 || maxBlock <= 0)
        return;

    // The first block after a reset starts on its settings: a glide from whatever was set
    // before would make a fresh render differ from one that followed a stretch of silence.
    if (! settled)
    {
        settled = true;
        for (auto* ramp : { &frequency, &oscVolume, &feedbackVolume[0], &feedbackVolume[1], &dryVolume, &wetVolume })
            settle (*ramp);
    }

    if (wideKernels())
        processWide (channels, numChannels, numSamples);
    else
        processSlices (channels, numChannels, numSamples);
}

template <typename Effect>
void ModulationBase<Effect>::processSlices (float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += maxBlock)
    {
        float* slice[2] = { channels[0] + start, numChannels > 1 ? channels[1] + start : nullptr };
        processSlice (slice, numChannels, juce::jmin (maxBlock, numSamples - start));
    }
}

// One for each effect: the compiler takes the wider build's attribute only on a function of
// its own, not on a member of the template.
template <>
CORVANE_WIDE_BUILD void ModulationBase<ModulationChorus>::processWide (float* const* channels, int numChannels, int numSamples) noexcept
{
    processSlices (channels, numChannels, numSamples);
}

template <>
CORVANE_WIDE_BUILD void ModulationBase<ModulationPhaser>::processWide (float* const* channels, int numChannels, int numSamples) noexcept
{
    processSlices (channels, numChannels, numSamples);
}

template <typename Effect>
void ModulationBase<Effect>::processSlice (float* const* channels, int numChannels, int n) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        dry.copyFrom (ch, 0, channels[ch], n);
    static_cast<Effect*> (this)->processWet (channels, numChannels, n);
    mixDryWet (channels, dry, numChannels, n, wetVolume, dryVolume);
}

//==============================================================================
ModulationChorus::ModulationChorus() = default;

void ModulationChorus::setCentreDelay (float newDelayMs)
{
    centreDelay = juce::jlimit (1.0f, maxCentreDelayMs, newDelayMs);
}

void ModulationChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    prepareModulation (spec, 1);

    const auto maxPossibleDelay = std::ceil ((maximumDelayModulation * maxDepth * oscVolumeMultiplier + maxCentreDelayMs)
                                             * sampleRate / 1000.0);
    lineSize = juce::jmax (4, (int) maxPossibleDelay + 1);
    for (auto& l : line)
        l.assign ((size_t) lineSize, 0.0f);

    delayTimes.assign ((size_t) maxBlock, 0.0f);

    update();
    reset();
}

void ModulationChorus::reset() noexcept
{
    for (auto& l : line)
        std::fill (l.begin(), l.end(), 0.0f);
    position.fill (0);
    resetModulation();
}

void ModulationChorus::processWet (float* const* channels, int numChannels, int n) noexcept
{
    float* delays = delayTimes.data();
    runOscillator (delays, n);
    oscVolume.applyGain (&delays, 1, n); // the framework block's multiplication by a smoother
    int i = 0;
#if CORVANE_FILTERS_SSE2
    // Four at a time, the products in double as the scalar line below has them.
    const __m128 modulation = _mm_set1_ps (maximumDelayModulation), centre = _mm_set1_ps (centreDelay),
                 one = _mm_set1_ps (1.0f);
    const __m128d samplesPerSecond = _mm_set1_pd (sampleRate), thousand = _mm_set1_pd (1000.0);
    for (; i + 4 <= n; i += 4)
    {
        // max (x, 1) is x > 1 ? x : 1, which is jmax (1, x)
        const __m128 lfo = _mm_max_ps (_mm_add_ps (_mm_mul_ps (modulation, _mm_loadu_ps (delays + i)), centre), one);
        const __m128d low = _mm_div_pd (_mm_mul_pd (_mm_cvtps_pd (lfo), samplesPerSecond), thousand);
        const __m128d high = _mm_div_pd (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (lfo, lfo)), samplesPerSecond), thousand);
        _mm_storeu_ps (delays + i, _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)));
    }
#endif
    for (; i < n; ++i)
    {
        const auto lfo = juce::jmax (1.0f, maximumDelayModulation * delays[i] + centreDelay);
        delays[i] = (float) (lfo * sampleRate / 1000.0);
    }

    float* lines[2] = { line[0].data(), line[1].data() };
    if (numChannels == 2 && position[0] == position[1])
    {
        runChorusLines<2> (channels, lines, lineSize, position[0], lastOutput.data(), feedbackVolume.data(), delays, n);
        position[1] = position[0];
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
            runChorusLines<1> (channels + ch, lines + ch, lineSize, position[(size_t) ch], lastOutput.data() + ch,
                               feedbackVolume.data() + ch, delays, n);
    }
}

//==============================================================================
ModulationPhaser::ModulationPhaser()
{
    depth = 0.5f;
}

void ModulationPhaser::setCentreFrequency (float newCentreHz)
{
    normCentreFrequency = juce::mapFromLog10 (newCentreHz, 20.0f, (float) juce::jmin (20000.0, 0.49 * sampleRate));
}

void ModulationPhaser::prepare (const juce::dsp::ProcessSpec& spec)
{
    prepareModulation (spec, maxUpdateCounter);
    radiansPerHz = (float) (juce::MathConstants<double>::pi / sampleRate);
    const int maxUpdates = maxBlock / maxUpdateCounter + 1;
    updateFrequencies.assign ((size_t) maxUpdates, 0.0f);
    updateCoefficients.assign ((size_t) maxUpdates + 1, 0.0f);

    update();
    reset();
}

void ModulationPhaser::reset() noexcept
{
    for (auto& s : stageState)
        s.fill (0.0f);
    updateCounter = 0;
    resetModulation();
}

// The framework's all-pass coefficient g / (1 + g), g = tan (pi f / rate), as sin / (sin + cos)
// from fastSine (the angle stays below 0.49 pi, so the cosine is at least 0.03).
float ModulationPhaser::coefficientFor (float cutoffHz) const noexcept
{
    const float w = cutoffHz * radiansPerHz;
    const float s = fastSine (w), c = fastSine (halfPi - w);
    return s / (s + c);
}

// For each of the n updates, the oscillator's value in freq turned into the cutoff (the
// framework's mapToLog10 of the clamped sum with the centre, as 20 exp (x ln (top / 20))) and
// its coefficient into coefficient; four at a time with SSE2, each lane the scalar steps.
void ModulationPhaser::updatesFor (float* freq, float* coefficient, int n, float top) const noexcept
{
    const float logRatio = std::log (top / 20.0f);
    int k = 0;
#if CORVANE_FILTERS_SSE2
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), centre = _mm_set1_ps (normCentreFrequency),
                 ratio = _mm_set1_ps (logRatio), bottom = _mm_set1_ps (20.0f), perHz = _mm_set1_ps (radiansPerHz),
                 quarter = _mm_set1_ps (halfPi);
    for (; k + 4 <= n; k += 4)
    {
        const __m128 lfo = _mm_min_ps (_mm_max_ps (_mm_add_ps (_mm_loadu_ps (freq + k), centre), zero), one);
        const __m128 f = _mm_mul_ps (bottom, fastExp (_mm_mul_ps (lfo, ratio)));
        _mm_storeu_ps (freq + k, f);
        const __m128 w = _mm_mul_ps (f, perHz);
        const __m128 s = fastSine (w), c = fastSine (_mm_sub_ps (quarter, w));
        _mm_storeu_ps (coefficient + k, _mm_div_ps (s, _mm_add_ps (s, c)));
    }
#endif
    for (; k < n; ++k)
    {
        const float lfo = juce::jmin (juce::jmax (freq[k] + normCentreFrequency, 0.0f), 1.0f);
        freq[k] = 20.0f * fastExp (lfo * logRatio);
        coefficient[k] = coefficientFor (freq[k]);
    }
}

void ModulationPhaser::processWet (float* const* channels, int numChannels, int n) noexcept
{
    // Updates fall on the samples where the running counter is 0.
    const int firstUpdate = updateCounter == 0 ? 0 : maxUpdateCounter - updateCounter;
    const int numUpdates = firstUpdate < n ? (n - 1 - firstUpdate) / maxUpdateCounter + 1 : 0;

    float* freq = updateFrequencies.data();
    if (numUpdates > 0)
    {
        runOscillator (freq, numUpdates);
        oscVolume.applyGain (&freq, 1, numUpdates);
    }

    const auto top = (float) juce::jmin (20000.0, 0.49 * sampleRate);
    float* coefficient = updateCoefficients.data();
    coefficient[0] = coefficientFor (cutoff); // until the block's first update
    updatesFor (freq, coefficient + 1, numUpdates, top);

    // The channels share the all-pass coefficient, so they run side by side (a mono block with
    // a silent second lane that is thrown away).
    const bool stereo = numChannels > 1;
    std::array<FloatPair, numStages> state;
    for (size_t k = 0; k < (size_t) numStages; ++k)
        state[k] = FloatPair::of (stageState[0][k], stereo ? stageState[1][k] : 0.0f);
    FloatPair last = FloatPair::of (lastOutput[0], stereo ? lastOutput[1] : 0.0f);
    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;
    const FloatPair two = FloatPair::both (2.0f);

    int next = firstUpdate, k = 0;
    FloatPair G = FloatPair::both (coefficient[0]);

    // One loop for each channel count and for a feedback that holds or glides.
    auto run = [&] (auto stereoLanes, auto steadyFeedback) noexcept {
        constexpr bool twoChannels = decltype (stereoLanes)::value, steady = decltype (steadyFeedback)::value;
        const FloatPair heldGains = FloatPair::of (feedbackVolume[0].getTargetValue(),
                                                   twoChannels ? feedbackVolume[1].getTargetValue() : 0.0f);
        float gainsL[stretch], gainsR[stretch];
        for (int start = 0; start < n; start += stretch)
        {
            const int m = juce::jmin (stretch, n - start);
            if constexpr (! steady)
            {
                feedbackVolume[0].fill (gainsL, m);
                if constexpr (twoChannels)
                    feedbackVolume[1].fill (gainsR, m);
                else
                    std::fill (gainsR, gainsR + m, 0.0f);
            }

            for (int j = 0; j < m; ++j)
            {
                const int i = start + j;
                if (i == next)
                {
                    G = FloatPair::both (coefficient[++k]);
                    next += maxUpdateCounter;
                }

                FloatPair output = FloatPair::of (left[i], twoChannels ? right[i] : 0.0f) - last;
                for (auto& st : state)
                {
                    const FloatPair v = G * (output - st);
                    const FloatPair y = v + st;
                    st = y + v;
                    output = two * y - output;
                }

                left[i] = output.first();
                if constexpr (twoChannels)
                    right[i] = output.second();
                last = output * (steady ? heldGains : FloatPair::of (gainsL[j], gainsR[j]));
            }
        }
    };

    using On = std::true_type;
    using Off = std::false_type;
    const bool steady = ! feedbackVolume[0].isSmoothing() && ! (stereo && feedbackVolume[1].isSmoothing());
    if (stereo)
        steady ? run (On {}, On {}) : run (On {}, Off {});
    else
        steady ? run (Off {}, On {}) : run (Off {}, Off {});

    for (size_t s = 0; s < (size_t) numStages; ++s)
    {
        stageState[0][s] = state[s].first();
        if (stereo)
            stageState[1][s] = state[s].second();
    }
    lastOutput[0] = last.first();
    if (stereo)
        lastOutput[1] = last.second();

    if (numUpdates > 0)
        cutoff = freq[numUpdates - 1];
    updateCounter = (updateCounter + n) % maxUpdateCounter;
}
template class ModulationBase<ModulationChorus>;
template class ModulationBase<ModulationPhaser>;
} // namespace corvane
