/*
 * Adds Freeverb-style reverberation in place: per channel, eight damped combs in parallel feed
 * four all-passes in series. process picks mono or stereo, and each of those hands over to a
 * gliding variant while any smoother is moving. The variants alike copy the line positions into a
 * Network, cut the block into segments that no line wraps in, run them through runSegment, mix wet
 * with dry, and store the positions back. prepare sizes the lines for a rate, and must run again
 * when the rate changes.
 */
#include "engine/FastReverb.h"

#if JUCE_USE_SSE_INTRINSICS
#include <xmmintrin.h>
#endif

namespace corvane
{
namespace
{
constexpr int combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44100 Hz
constexpr int allPassTunings[] = { 556, 441, 341, 225 };
// Right-channel lines are this much longer at 44100 Hz, so the two channels' echoes fall at
// different times. At 48000 Hz the first comb is 1214 samples on the left and 1239 on the right.
constexpr int stereoSpread = 23;
constexpr double smoothSeconds = 0.01;

// The framework's guard against denormals on Intel-type CPUs, kept because it also rounds the
// stored values, and the output is meant to match the framework's to the bit.
inline float undenormalise (float x) noexcept
{
#if JUCE_INTEL
    // Near 0.1 floats lie about 7.5e-9 apart, so 1e-20 comes back as 0. Compiler options that let
    // floating-point sums be reordered could cancel the pair.
    x += 0.1f;
    x -= 0.1f;
#endif
    return x;
}
} // namespace

void FastReverb::Line::setSize (int newSize)
{
    // A length of 0 would make room() return 0, and the segment loops would then never advance.
    newSize = juce::jmax (1, newSize);
    if (newSize != size)
    {
        buffer.assign ((size_t) newSize, 0.0f);
        size = newSize;
        index = 0;
    }
    // Also needed at an unchanged size, where the old tail would otherwise remain; index may stay
    // put, as every slot is now zero.
    clear();
}

void FastReverb::Line::clear() noexcept
{
    last = 0.0f;
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

FastReverb::FastReverb()
{
    // Targets go in before prepare, whose smoother reset jumps to them; the other way round the
    // first block would glide.
    setParameters (Parameters());
    prepare ({ 44100.0, 512, 2 });
}

void FastReverb::setParameters (const Parameters& newParams) noexcept
{
    const float wet = newParams.wetLevel * 3.0f;
    dryGain.setTargetValue (newParams.dryLevel * 2.0f);
    // Width splits the wet level between a channel's own reverb and the other's: with wet 0.99,
    // width 1 gives 0.99 and 0, width 0 gives 0.495 each.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParams.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParams.width));

    const bool frozen = newParams.freezeMode >= 0.5f;
    // Frozen, no input enters the combs and, with damping 0 and feedback 1, their contents
    // recirculate without decay. This gain is not smoothed, so it takes hold at once while the
    // others glide.
    gain = frozen ? 0.0f : 0.015f;
    parameters = newParams;

    damping.setTargetValue (frozen ? 0.0f : parameters.damping * 0.4f);
    feedback.setTargetValue (frozen ? 1.0f : parameters.roomSize * 0.28f + 0.7f);
}

void FastReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    const int rate = (int) spec.sampleRate;

    for (int i = 0; i < numCombs; ++i)
    {
        combs[0][(size_t) i].setSize ((rate * combTunings[i]) / 44100);
        // The product is taken in int before the division: at 1 MHz the longest line gives 1.64e9,
        // which still fits, but beyond about 1.3 MHz it would overflow.
        combs[1][(size_t) i].setSize ((rate * (combTunings[i] + stereoSpread)) / 44100);
    }

    for (int i = 0; i < numAllPasses; ++i)
    {
        allPasses[0][(size_t) i].setSize ((rate * allPassTunings[i]) / 44100);
        allPasses[1][(size_t) i].setSize ((rate * (allPassTunings[i] + stereoSpread)) / 44100);
    }

    for (auto* s : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        s->reset (spec.sampleRate, smoothSeconds);
}

void FastReverb::reset() noexcept
{
    for (auto& channel : combs)
        for (auto& c : channel)
            c.clear();
    for (auto& channel : allPasses)
        for (auto& a : channel)
            a.clear();
}

bool FastReverb::isSmoothing() const noexcept
{
    return damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing() || wetGain1.isSmoothing()
           || wetGain2.isSmoothing();
}

void FastReverb::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto n = (int) block.getNumSamples();

    // Processing is in place, so returning here passes the dry signal. The lines and smoothers
    // stand still, and the tail resumes when bypass ends.
    if (context.isBypassed)
        return;

    if (block.getNumChannels() == 1)
        processMono (block.getChannelPointer (0), n);
    else if (block.getNumChannels() == 2)
        processStereo (block.getChannelPointer (0), block.getChannelPointer (1), n);
}

// Takes pointers into the lines' buffers, so setSize must not run between load and store.
void FastReverb::Network::load (std::array<Line, numCombs>& c, std::array<Line, numAllPasses>& a) noexcept
{
    for (size_t j = 0; j < (size_t) numCombs; ++j)
    {
        combData[j] = c[j].buffer.data();
        combSize[j] = c[j].size;
        combIndex[j] = c[j].index;
        combLast[j] = c[j].last;
    }
    for (size_t j = 0; j < (size_t) numAllPasses; ++j)
    {
        allPassData[j] = a[j].buffer.data();
        allPassSize[j] = a[j].size;
        allPassIndex[j] = a[j].index;
    }
}

void FastReverb::Network::store (std::array<Line, numCombs>& c, std::array<Line, numAllPasses>& a) const noexcept
{
    for (size_t j = 0; j < (size_t) numCombs; ++j)
    {
        c[j].index = combIndex[j];
        c[j].last = combLast[j];
    }
    for (size_t j = 0; j < (size_t) numAllPasses; ++j)
        a[j].index = allPassIndex[j];
}

int FastReverb::Network::room() const noexcept
{
    // The cap keeps a segment within the callers' stack arrays. Each index stays below its size,
    // so the result is at least 1; a line of 1214 at index 1200 limits it to 14.
    int r = maxSegment;
    for (size_t j = 0; j < (size_t) numCombs; ++j)
        r = juce::jmin (r, combSize[j] - combIndex[j]);
    for (size_t j = 0; j < (size_t) numAllPasses; ++j)
        r = juce::jmin (r, allPassSize[j] - allPassIndex[j]);
    return r;
}

// Expects m no greater than room(). Each line's oldest samples sit at its index, so the comb
// outputs are summed first, from the same slots that the recursions then overwrite.
template <bool gliding>
void FastReverb::Network::runSegment (const float* input, float* __restrict out, int m, const float* damp,
                                      const float* damp1, const float* feedbackLevel) noexcept
{
    // While gliding, the three coefficients are given per sample; otherwise once.
    auto at = [] (const float* values, int k) noexcept { return gliding ? values[k] : values[0]; };

    // The comb outputs, summed in the same order as the framework does per sample.
    for (int k = 0; k < m; ++k)
        out[k] = 0.0f;
    for (size_t j = 0; j < (size_t) numCombs; ++j)
    {
        const float* __restrict d = combData[j] + combIndex[j];
        for (int k = 0; k < m; ++k)
            out[k] += d[k];
    }

    // The damping recursions, all eight side by side so that each hides the others' latency.
    std::array<float*, numCombs> p;
    std::array<float, numCombs> last = combLast;
    for (size_t j = 0; j < (size_t) numCombs; ++j)
        p[j] = combData[j] + combIndex[j];

    // Shared by both loops: with m = 14 the register loop handles 0 to 11 and the scalar loop 12
    // and 13; without SSE the scalar loop does it all.
    int k = 0;
#if JUCE_USE_SSE_INTRINSICS
    // Four combs to a register: four samples of four combs are loaded and transposed, so each
    // register then holds one sample of four combs, and the eight recursions step together.
    static_assert (numCombs == 8, "two registers of four combs");
    {
        __m128 vDamp = _mm_set1_ps (damp[0]), vDamp1 = _mm_set1_ps (damp1[0]), vFeedback = _mm_set1_ps (feedbackLevel[0]);
        const __m128 tenth = _mm_set1_ps (0.1f);
        auto undenormalise4 = [tenth] (__m128 x) noexcept { return _mm_sub_ps (_mm_add_ps (x, tenth), tenth); };
        __m128 lastLow = _mm_loadu_ps (last.data()), lastHigh = _mm_loadu_ps (last.data() + 4);

        for (; k + 4 <= m; k += 4)
        {
            __m128 a[4], b[4];
            for (size_t t = 0; t < 4; ++t)
            {
                a[t] = _mm_loadu_ps (p[t] + k);
                b[t] = _mm_loadu_ps (p[t + 4] + k);
            }
            _MM_TRANSPOSE4_PS (a[0], a[1], a[2], a[3]);
            _MM_TRANSPOSE4_PS (b[0], b[1], b[2], b[3]);

            for (size_t t = 0; t < 4; ++t)
            {
                const __m128 in = _mm_set1_ps (input[k + (int) t]);
                if constexpr (gliding)
                {
                    vDamp = _mm_set1_ps (damp[k + (int) t]);
                    vDamp1 = _mm_set1_ps (damp1[k + (int) t]);
                    vFeedback = _mm_set1_ps (feedbackLevel[k + (int) t]);
                }
                // One-pole damping, then feedback: a[t] enters as the delayed samples and leaves
                // as the new ones. With damp 0.2, feedback 0.84, a delayed 1, zero state and no
                // input, the state becomes 0.8 and 0.672 is stored.
                lastLow = undenormalise4 (_mm_add_ps (_mm_mul_ps (a[t], vDamp1), _mm_mul_ps (lastLow, vDamp)));
                a[t] = undenormalise4 (_mm_add_ps (in, _mm_mul_ps (lastLow, vFeedback)));
                lastHigh = undenormalise4 (_mm_add_ps (_mm_mul_ps (b[t], vDamp1), _mm_mul_ps (lastHigh, vDamp)));
                b[t] = undenormalise4 (_mm_add_ps (in, _mm_mul_ps (lastHigh, vFeedback)));
            }

            _MM_TRANSPOSE4_PS (a[0], a[1], a[2], a[3]);
            _MM_TRANSPOSE4_PS (b[0], b[1], b[2], b[3]);
            for (size_t t = 0; t < 4; ++t)
            {
                _mm_storeu_ps (p[t] + k, a[t]);
                _mm_storeu_ps (p[t + 4] + k, b[t]);
            }
        }

        _mm_storeu_ps (last.data(), lastLow);
        _mm_storeu_ps (last.data() + 4, lastHigh);
    }
#endif

    for (; k < m; ++k)
    {
        const float in = input[k];
        for (size_t j = 0; j < (size_t) numCombs; ++j)
        {
            const float output = p[j][k];
            last[j] = undenormalise ((output * at (damp1, k)) + (last[j] * at (damp, k)));
            p[j][k] = undenormalise (in + (last[j] * at (feedbackLevel, k)));
        }
    }
    combLast = last;

    // With m within room() the position can reach the size but not pass it, so wrapping to 0 loses
    // nothing.
    for (size_t j = 0; j < (size_t) numCombs; ++j)
        if ((combIndex[j] += m) >= combSize[j])
            combIndex[j] = 0;

    // In series: each stage rewrites out for the next. The stored value needs the stage's input,
    // so it is computed before out[i] is replaced; input 1 with buffered 0.5 stores 1.25 and
    // outputs -0.5.
    for (size_t j = 0; j < (size_t) numAllPasses; ++j)
    {
        float* __restrict d = allPassData[j] + allPassIndex[j];
        for (int i = 0; i < m; ++i)
        {
            const float buffered = d[i];
            d[i] = undenormalise (out[i] + (buffered * 0.5f));
            out[i] = buffered - out[i];
        }
        if ((allPassIndex[j] += m) >= allPassSize[j])
            allPassIndex[j] = 0;
    }
}

void FastReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (isSmoothing())
    {
        processStereoSmoothing (left, right, numSamples);
        return;
    }

    Network l, r;
    l.load (combs[0], allPasses[0]);
    r.load (combs[1], allPasses[1]);

    const float damp = damping.getTargetValue();
    const float damp1 = 1.0f - damp;
    const float feedbackLevel = feedback.getTargetValue();
    const float dry = dryGain.getTargetValue();
    const float wet1 = wetGain1.getTargetValue();
    const float wet2 = wetGain2.getTargetValue();

    float input[maxSegment], outL[maxSegment], outR[maxSegment];

    for (int start = 0; start < numSamples;)
    {
        // Left and right lines differ in length and wrap at different times, so the nearer wrap
        // limits both.
        const int m = juce::jmin (numSamples - start, l.room(), r.room());
        float* __restrict lp = left + start;
        float* __restrict rp = right + start;

        for (int k = 0; k < m; ++k)
            input[k] = (lp[k] + rp[k]) * gain;

        l.runSegment<false> (input, outL, m, &damp, &damp1, &feedbackLevel);
        r.runSegment<false> (input, outR, m, &damp, &damp1, &feedbackLevel);

        for (int k = 0; k < m; ++k)
        {
            lp[k] = outL[k] * wet1 + outR[k] * wet2 + lp[k] * dry;
            rp[k] = outR[k] * wet1 + outL[k] * wet2 + rp[k] * dry;
        }
        start += m;
    }

    l.store (combs[0], allPasses[0]);
    r.store (combs[1], allPasses[1]);
}

void FastReverb::processMono (float* samples, int numSamples) noexcept
{
    if (isSmoothing())
    {
        processMonoSmoothing (samples, numSamples);
        return;
    }

    Network m;
    m.load (combs[0], allPasses[0]);

    const float damp = damping.getTargetValue();
    const float damp1 = 1.0f - damp;
    const float feedbackLevel = feedback.getTargetValue();
    const float dry = dryGain.getTargetValue();
    // With no second channel, wetGain2 goes unused, so a smaller width lowers the mono wet level,
    // down to half at 0.
    const float wet1 = wetGain1.getTargetValue();

    float input[maxSegment], out[maxSegment];

    for (int start = 0; start < numSamples;)
    {
        const int count = juce::jmin (numSamples - start, m.room());
        float* __restrict x = samples + start;

        for (int k = 0; k < count; ++k)
            input[k] = x[k] * gain;

        m.runSegment<false> (input, out, count, &damp, &damp1, &feedbackLevel);

        for (int k = 0; k < count; ++k)
            x[k] = out[k] * wet1 + x[k] * dry;
        start += count;
    }

    m.store (combs[0], allPasses[0]);
}

// While a setting glides: the smoothers step once per sample, in the framework's order of
// use, and the segments run with those values sample by sample.
void FastReverb::stepSmoothers (Glide& g, int m) noexcept
{
    for (int k = 0; k < m; ++k)
    {
        g.damp[k] = damping.getNextValue();
        g.damp1[k] = 1.0f - g.damp[k];
        g.feedback[k] = feedback.getNextValue();
        g.dry[k] = dryGain.getNextValue();
        g.wet1[k] = wetGain1.getNextValue();
        // Stepped for mono too, though unused there; otherwise isSmoothing() would stay true and
        // the gliding path would never end.
        g.wet2[k] = wetGain2.getNextValue();
    }
}

// Chosen for a whole block: when the ramps end midway, the smoothers just go on returning their
// targets.
void FastReverb::processStereoSmoothing (float* left, float* right, int numSamples) noexcept
{
    Network l, r;
    l.load (combs[0], allPasses[0]);
    r.load (combs[1], allPasses[1]);

    Glide g;
    float input[maxSegment], outL[maxSegment], outR[maxSegment];

    for (int start = 0; start < numSamples;)
    {
        const int m = juce::jmin (numSamples - start, l.room(), r.room());
        float* __restrict lp = left + start;
        float* __restrict rp = right + start;

        // Once per segment for both channels; a call for each channel would run the glide at
        // double speed and give them different gains.
        stepSmoothers (g, m);
        for (int k = 0; k < m; ++k)
            input[k] = (lp[k] + rp[k]) * gain;

        l.runSegment<true> (input, outL, m, g.damp, g.damp1, g.feedback);
        r.runSegment<true> (input, outR, m, g.damp, g.damp1, g.feedback);

        for (int k = 0; k < m; ++k)
        {
            lp[k] = outL[k] * g.wet1[k] + outR[k] * g.wet2[k] + lp[k] * g.dry[k];
            rp[k] = outR[k] * g.wet1[k] + outL[k] * g.wet2[k] + rp[k] * g.dry[k];
        }
        start += m;
    }

    l.store (combs[0], allPasses[0]);
    r.store (combs[1], allPasses[1]);
}

void FastReverb::processMonoSmoothing (float* samples, int numSamples) noexcept
{
    Network m;
    m.load (combs[0], allPasses[0]);

    Glide g;
    float input[maxSegment], out[maxSegment];

    for (int start = 0; start < numSamples;)
    {
        const int count = juce::jmin (numSamples - start, m.room());
        float* __restrict x = samples + start;

        stepSmoothers (g, count);
        for (int k = 0; k < count; ++k)
            input[k] = x[k] * gain;

        m.runSegment<true> (input, out, count, g.damp, g.damp1, g.feedback);

        for (int k = 0; k < count; ++k)
            x[k] = out[k] * g.wet1[k] + x[k] * g.dry[k];
        start += count;
    }

    // Without this the next block would start from the old positions and damping states.
    m.store (combs[0], allPasses[0]);
}
} // namespace corvane
