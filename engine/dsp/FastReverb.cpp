/*
 * Turns a block of audio into reverb by feeding a scaled mono input through eight parallel combs
 * and then four all-passes in series, per output channel, and mixing the result with the dry
 * signal. process picks the mono or stereo path, which cuts the block into chunks of up to
 * maxChunk samples and hands each to runNetworks, where the SIMD build is chosen. The delay lines
 * are read and written through inStretches, which advances their positions and deals with
 * wrapping, so the kernels see plain contiguous runs. setParameters only sets ramp targets, apart
 * from the input gain, and the ramps move as chunks are processed. prepare allocates and sizes the
 * lines, so it must run again when the sample rate changes.
 */
#include "engine/dsp/FastReverb.h"

#include "engine/dsp/WideKernels.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define CORVANE_REVERB_SSE2 1
#else
#define CORVANE_REVERB_SSE2 0
#endif


namespace corvane
{
namespace
{
constexpr int combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44100 Hz
constexpr int allPassTunings[] = { 556, 441, 341, 225 };
// Added to every line length of the second channel, so two channels fed the same input produce
// different tails.
constexpr int stereoSpread = 23;
constexpr double smoothSeconds = 0.01;


// The lines of each run worked together: the two groups of combs, then the all-passes.
constexpr int runFirst[] = { 0, 4, 8 };
constexpr int runCount = 4;

} // namespace

// Lays the lines end to end in one buffer, each followed by its guard samples, and puts every
// position back to the start.
void FastReverb::Channel::setSizes (const std::array<int, numLines>& sizes)
{
    size_t total = 0;
    for (size_t j = 0; j < (size_t) numLines; ++j)
    {
        // A length of at least 1 keeps index < size true from the start; the wrapping code relies
        // on it.
        size[j] = juce::jmax (1, sizes[j]);
        index[j] = 0;
        total += (size_t) (size[j] + guard);
    }
    storage.assign (total, 0.0f);

    // Taken only after assign, which may move the buffer and would leave earlier pointers
    // dangling.
    float* d = storage.data();
    for (size_t j = 0; j < (size_t) numLines; ++j)
    {
        data[j] = d;
        d += size[j] + guard;
    }
    // With every position at 0, the shortest line of a run is the first to wrap, so its length is
    // also the starting headroom.
    for (size_t run = 0; run < headroom.size(); ++run)
        headroom[run] = shortest[run] = *std::min_element (size.begin() + runFirst[run],
                                                           size.begin() + runFirst[run] + runCount);
    // The storage is already zero here; this call is needed for the damping states.
    clear();
}

// Positions and headroom stay as they are: in a silent line it makes no difference where reading
// resumes.
void FastReverb::Channel::clear() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);
    combLast.fill (0.0f);
}

// The body must read and write exactly m samples from each line's current index, and must fetch
// those indices anew on each call, since they move between stretches.
template <typename Body>
forcedinline void FastReverb::Channel::inStretches (int run, int n, Body&& body) noexcept
{
    const int first = runFirst[run];
    int& h = headroom[(size_t) run];

    // Strictly less, because n == h would leave a line at index == size, which has to wrap. With h
    // = 10, a chunk of 9 takes this path and leaves h = 1, while a chunk of 10 goes through the
    // loop below.
    if (n < h)
    {
        body (0, n);
        for (int j = first; j < first + runCount; ++j)
            index[(size_t) j] += n;
        h -= n;
        return;
    }

    // The largest stretch, up to limit, that ends no later than the end of the run's nearest line.
    auto room = [&] (int limit) noexcept {
        for (int j = first; j < first + runCount; ++j)
            limit = juce::jmin (limit, size[(size_t) j] - index[(size_t) j]);
        return limit;
    };

    for (int start = 0; start < n;)
    {
        int m = room (n - start);

        // Rather than end on a few samples worked one by one, a stretch runs on to a whole number
        // of vectors if every line is long enough to take it: the lines it wraps get their first
        // samples copied past their end, read and written there, and copied back.
        const int whole = (m + 3) & ~3;
        // The limit of the shortest line keeps a stretch from coming round to samples it has
        // itself written. Example: a line of 300 at index 294 with 50 samples left gives m = 6 and
        // whole = 8, so samples 0 and 1 are copied to 300 and 301, the body works on 294 to 301,
        // the index becomes 302 - 300 = 2, and those two samples are copied back to the front.
        if (whole != m && whole <= n - start && whole <= shortest[(size_t) run])
        {
            m = whole;
            // For lines that don't reach their end the count is zero or negative, so nothing is
            // copied. It is at most 3, which is what guard provides.
            for (int j = first; j < first + runCount; ++j)
                for (int t = 0; t < index[(size_t) j] + m - size[(size_t) j]; ++t)
                    data[(size_t) j][size[(size_t) j] + t] = data[(size_t) j][t];
        }

        body (start, m);

        for (int j = first; j < first + runCount; ++j)
        {
            int& i = index[(size_t) j];
            // Reaching the end exactly gives i = 0 and copies nothing back; after a run past the
            // end, i is the number of guard samples to return.
            if ((i += m) >= size[(size_t) j])
            {
                i -= size[(size_t) j];
                for (int t = 0; t < i; ++t)
                    data[(size_t) j][t] = data[(size_t) j][size[(size_t) j] + t];
            }
        }
        start += m;
    }
    // Each index is below its size again, so the new headroom is at least 1.
    h = room (std::numeric_limits<int>::max());
}

FastReverb::FastReverb()
{
    setParameters (Parameters());
    prepare ({ 44100.0, 512, 2 });
}

void FastReverb::setParameters (const Parameters& newParams) noexcept
{
    // The stages hand over their settings every block; the same ones again change nothing.
    const auto same = [] (const Parameters& a, const Parameters& b) noexcept {
        return a.roomSize == b.roomSize && a.damping == b.damping && a.wetLevel == b.wetLevel && a.dryLevel == b.dryLevel
               && a.width == b.width && a.freezeMode == b.freezeMode;
    };
    // The flag matters for the constructor's call: it passes default parameters, which equal the
    // member's initial value, so without the flag no target would be set.
    if (parametersSet && same (newParams, parameters))
        return;
    parametersSet = true;

    const float wet = newParams.wetLevel * 3.0f;
    dryGain.setTargetValue (newParams.dryLevel * 2.0f);
    // Width divides the wet level between a channel's own output and the other one's. With
    // wetLevel 0.33, wet is 0.99: width 1 gives 0.99 and 0, width 0 gives 0.495 for both, which
    // makes the wet signal the same on both sides.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParams.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParams.width));

    const bool frozen = newParams.freezeMode >= 0.5f;
    // Frozen means no new input, no damping and a feedback of 1, so each comb writes back what it
    // reads and the tail neither grows nor decays. Unlike the other settings, this gain switches
    // at once.
    gain = frozen ? 0.0f : 0.015f;
    parameters = newParams;

    damping.setTargetValue (frozen ? 0.0f : parameters.damping * 0.4f);
    feedback.setTargetValue (frozen ? 1.0f : parameters.roomSize * 0.28f + 0.7f);
}

// Only the sample rate is read from the spec; both channels are always sized, so mono and stereo
// blocks can follow without preparing again.
void FastReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    const int rate = (int) spec.sampleRate;

    for (int ch = 0; ch < 2; ++ch)
    {
        const int spread = ch == 0 ? 0 : stereoSpread;
        std::array<int, numLines> sizes;
        // Integer arithmetic, rounded down: at 48000 Hz the first comb is 48000 * 1116 / 44100 =
        // 1214 samples.
        for (int i = 0; i < numCombs; ++i)
            sizes[(size_t) i] = (rate * (combTunings[i] + spread)) / 44100;
        for (int i = 0; i < numAllPasses; ++i)
            sizes[(size_t) (numCombs + i)] = (rate * (allPassTunings[i] + spread)) / 44100;
        channels[(size_t) ch].setSizes (sizes);
    }

    for (auto* s : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        s->reset (spec.sampleRate, smoothSeconds);
}

// Silences the tail only; parameters, ramps and line positions are left alone.
void FastReverb::reset() noexcept
{
    for (auto& channel : channels)
        channel.clear();
}

void FastReverb::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto n = (int) block.getNumSamples();

    // The context works in place, so returning leaves the dry signal in the block. The lines don't
    // advance either, and the tail is held until processing resumes.
    if (context.isBypassed)
        return;

    if (block.getNumChannels() == 1)
        processMono (block.getChannelPointer (0), n);
    else if (block.getNumChannels() == 2)
        processStereo (block.getChannelPointer (0), block.getChannelPointer (1), n);
}

// Four combs over n samples, their outputs added to out[] (or starting it, for the first group)
// in the framework's order. The block is cut where any of the four wraps, so within a stretch
// every position is read once and then written once, and four samples of a comb are contiguous.
template <bool gliding, bool firstGroup>
forcedinline void FastReverb::runCombGroup (Channel& ch, const CombCoefficients& c, const float* input, float* out,
                                            int n) noexcept
{
    constexpr int g = firstGroup ? 0 : combsPerGroup; // the group's first line
    float* last = ch.combLast.data() + g;

    // While gliding, the coefficients are given per sample of the chunk; otherwise once.
    auto at = [] (const float* values, int i) noexcept { return gliding ? values[i] : values[0]; };

#if CORVANE_REVERB_SSE2
    // Four samples of the four combs are loaded and transposed, so each register holds one
    // sample of the four and the recursion is one register op per step; the new lasts are
    // transposed back, and the stored values worked over time. Each lane does the scalar
    // arithmetic, operand for operand.
    static_assert (combsPerGroup == 4, "one register of combs");
    // Loaded in both modes but used only when not gliding.
    const __m128 vDamp = _mm_set1_ps (c.damp[0]), vDamp1 = _mm_set1_ps (c.damp1[0]);
    const __m128 vFeedback = _mm_set1_ps (c.feedback[0]);
#endif

    ch.inStretches (firstGroup ? 0 : 1, n, [&] (int start, int m) noexcept {
        float* p[combsPerGroup];
        for (int j = 0; j < combsPerGroup; ++j)
            p[j] = ch.data[(size_t) (g + j)] + ch.index[(size_t) (g + j)];
        const float* in = input + start;
        float* o = out + start;
        int k = 0;

#if CORVANE_REVERB_SSE2
        // Shorter stretches go straight to the scalar loop, without moving the damping states in
        // and out of a register.
        if (m >= 4)
        {
            __m128 vLast = _mm_loadu_ps (last);

            for (; k + 4 <= m; k += 4)
            {
                const int i = start + k; // the chunk's sample, for the coefficients
                __m128 r0 = _mm_loadu_ps (p[0] + k), r1 = _mm_loadu_ps (p[1] + k);
                __m128 r2 = _mm_loadu_ps (p[2] + k), r3 = _mm_loadu_ps (p[3] + k);

                // The first group overwrites out, which arrives uninitialised; the second adds to
                // it. Combs are added one after another because regrouping the sums would change
                // the rounding.
                __m128 sum = firstGroup ? r0 : _mm_add_ps (_mm_loadu_ps (o + k), r0);
                sum = _mm_add_ps (sum, r1);
                sum = _mm_add_ps (sum, r2);
                sum = _mm_add_ps (sum, r3);
                _mm_storeu_ps (o + k, sum);

                // Before the transpose a register holds four successive samples of one comb, so
                // damp1 is loaded as four successive values.
                const __m128 d1 = gliding ? _mm_loadu_ps (c.damp1 + i) : vDamp1;
                r0 = _mm_mul_ps (r0, d1);
                r1 = _mm_mul_ps (r1, d1);
                r2 = _mm_mul_ps (r2, d1);
                r3 = _mm_mul_ps (r3, d1);
                _MM_TRANSPOSE4_PS (r0, r1, r2, r3);

                // After the transpose a register holds one sample of all four combs, so each step
                // needs the damping of that one sample in every lane, hence the broadcast array.
                auto damp = [&] (int t) noexcept { return gliding ? _mm_load_ps (c.dampBroadcast + 4 * (i + t)) : vDamp; };
                // Each step needs the state left by the step before, so these four lines must stay
                // in time order.
                r0 = vLast = _mm_add_ps (r0, _mm_mul_ps (vLast, damp (0)));
                r1 = vLast = _mm_add_ps (r1, _mm_mul_ps (vLast, damp (1)));
                r2 = vLast = _mm_add_ps (r2, _mm_mul_ps (vLast, damp (2)));
                r3 = vLast = _mm_add_ps (r3, _mm_mul_ps (vLast, damp (3)));
                _MM_TRANSPOSE4_PS (r0, r1, r2, r3);

                const __m128 x = _mm_loadu_ps (in + k);
                const __m128 fb = gliding ? _mm_loadu_ps (c.feedback + i) : vFeedback;
                _mm_storeu_ps (p[0] + k, _mm_add_ps (x, _mm_mul_ps (r0, fb)));
                _mm_storeu_ps (p[1] + k, _mm_add_ps (x, _mm_mul_ps (r1, fb)));
                _mm_storeu_ps (p[2] + k, _mm_add_ps (x, _mm_mul_ps (r2, fb)));
                _mm_storeu_ps (p[3] + k, _mm_add_ps (x, _mm_mul_ps (r3, fb)));
            }
            // Hands the states to the scalar loop below, which carries on from them, and to the
            // next stretch.
            _mm_storeu_ps (last, vLast);
        }
#endif

        for (; k < m; ++k)
        {
            const int i = start + k;
            float sum = firstGroup ? 0.0f : o[k];
            for (int j = 0; j < combsPerGroup; ++j)
            {
                const float output = p[j][k];
                sum += output;
                // The state is updated before it is fed back, so the line stores the already
                // damped sample.
                last[j] = (output * at (c.damp1, i)) + (last[j] * at (c.damp, i));
                p[j][k] = in[k] + (last[j] * at (c.feedback, i));
            }
            o[k] = sum;
        }

    });
}

template <bool gliding>
forcedinline void FastReverb::runCombs (Channel& channel, const CombCoefficients& c, const float* input, float* out, int n) noexcept
{
    static_assert (numCombs == 2 * combsPerGroup, "two groups of combs");
    // The first group must run first, since it is the one that starts out.
    runCombGroup<gliding, true> (channel, c, input, out, n);
    runCombGroup<gliding, false> (channel, c, input, out, n);
}

// The four all-passes in series, in place, four samples at a time over stretches none of them
// wraps in (elementwise over time, so exactly the per-sample arithmetic).
forcedinline void FastReverb::runAllPasses (Channel& ch, float* samples, int n) noexcept
{
    constexpr int g = numCombs; // the first all-pass line

    ch.inStretches (2, n, [&] (int start, int m) noexcept {
        float* q[numAllPasses];
        for (int j = 0; j < numAllPasses; ++j)
            q[j] = ch.data[(size_t) (g + j)] + ch.index[(size_t) (g + j)];
        float* x = samples + start;
        int k = 0;

#if CORVANE_REVERB_SSE2
        const __m128 half = _mm_set1_ps (0.5f);
        for (; k + 4 <= m; k += 4)
        {
            __m128 v = _mm_loadu_ps (x + k);
            for (int j = 0; j < numAllPasses; ++j)
            {
                const __m128 buffered = _mm_loadu_ps (q[j] + k);
                // Uses v before the next line replaces it. With v = 1 and 0.5 in the line, 1.25 is
                // stored and 0.5 - 1 = -0.5 goes on to the next all-pass.
                _mm_storeu_ps (q[j] + k, _mm_add_ps (v, _mm_mul_ps (buffered, half)));
                v = _mm_sub_ps (buffered, v);
            }
            _mm_storeu_ps (x + k, v);
        }
#endif

        for (; k < m; ++k)
        {
            float v = x[k];
            for (int j = 0; j < numAllPasses; ++j)
            {
                const float buffered = q[j][k];
                q[j][k] = v + (buffered * 0.5f);
                v = buffered - v;
            }
            x[k] = v;
        }

    });
}

// The channel count as a constant in each build, so the loops over the channels unroll.
CORVANE_WIDE_BUILD void FastReverb::runNetworksWide (int numChannels, const float* input, float* const* out, int n) noexcept
{
    // The count is passed as a literal so that it is a constant once the call is inlined.
    if (numChannels == 2)
        runNetworksWith<1> (2, input, out, n);
    else
        runNetworksWith<1> (1, input, out, n);
}

void FastReverb::runNetworks (int numChannels, const float* input, float* const* out, int n) noexcept
{
    if (wideKernels())
        runNetworksWide (numChannels, input, out, n);
    else if (numChannels == 2)
        runNetworksWith<0> (2, input, out, n);
    else
        runNetworksWith<0> (1, input, out, n);
}

// The build number isn't read in the body; it gives the wide and the baseline callers separate
// instantiations, so code compiled for one is not shared with the other.
template <int build>
forcedinline void FastReverb::runNetworksWith (int numChannels, const float* input, float* const* out, int n) noexcept
{
    // If either one glides, both are given per sample, since the kernels have a single switch for
    // the two.
    if (damping.isSmoothing() || feedback.isSmoothing())
    {
        alignas (16) float damp[maxChunk], damp1[maxChunk], feedbackLevel[maxChunk];
        alignas (16) float dampBroadcast[4 * maxChunk];
        // Filled once, ahead of the channel loop, so both channels use the same values and the
        // ramps advance by n samples per chunk, not per channel.
        damping.fill (damp, n);
        feedback.fill (feedbackLevel, n);
        for (int k = 0; k < n; ++k)
            damp1[k] = 1.0f - damp[k];
        for (int k = 0; k < n; ++k)
            for (int t = 0; t < 4; ++t)
                dampBroadcast[4 * k + t] = damp[k];

        const CombCoefficients c { damp, damp1, feedbackLevel, dampBroadcast };
        for (int ch = 0; ch < numChannels; ++ch)
            runCombs<true> (channels[(size_t) ch], c, input, out[ch], n);
    }
    else
    {
        // Each pointer leads to a single value here. The broadcast pointer can be null because
        // only the gliding kernels read it.
        const float damp = damping.getTargetValue(), damp1 = 1.0f - damp, feedbackLevel = feedback.getTargetValue();
        const CombCoefficients c { &damp, &damp1, &feedbackLevel, nullptr };
        for (int ch = 0; ch < numChannels; ++ch)
            runCombs<false> (channels[(size_t) ch], c, input, out[ch], n);
    }

    // Runs after both comb groups, as the all-passes work in place on their finished sum.
    for (int ch = 0; ch < numChannels; ++ch)
        runAllPasses (channels[(size_t) ch], out[ch], n);
}

void FastReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    alignas (16) float input[maxChunk], outL[maxChunk], outR[maxChunk];
    float* const out[] = { outL, outR };

    for (int start = 0; start < numSamples; start += maxChunk)
    {
        // A block of 600 samples is worked as 256, 256 and 88.
        const int n = juce::jmin (maxChunk, numSamples - start);
        // The restrict qualifiers promise that left and right don't overlap, so callers must pass
        // two separate buffers.
        float* __restrict l = left + start;
        float* __restrict r = right + start;

        // Both networks get the same sum of left and right; the wet stereo image comes from their
        // differing line lengths.
        for (int k = 0; k < n; ++k)
            input[k] = (l[k] + r[k]) * gain;

        runNetworks (2, input, out, n);

        if (dryGain.isSmoothing() || wetGain1.isSmoothing() || wetGain2.isSmoothing())
        {
            alignas (16) float dry[maxChunk], wet1[maxChunk], wet2[maxChunk];
            dryGain.fill (dry, n);
            wetGain1.fill (wet1, n);
            wetGain2.fill (wet2, n);
            for (int k = 0; k < n; ++k)
            {
                // Each side takes its own output through wet1 and the opposite one through wet2.
                const float wetL = outL[k], wetR = outR[k];
                l[k] = wetL * wet1[k] + wetR * wet2[k] + l[k] * dry[k];
                r[k] = wetR * wet1[k] + wetL * wet2[k] + r[k] * dry[k];
            }
        }
        else
        {
            const float dry = dryGain.getTargetValue(), wet1 = wetGain1.getTargetValue(), wet2 = wetGain2.getTargetValue();
            for (int k = 0; k < n; ++k)
            {
                const float wetL = outL[k], wetR = outR[k];
                l[k] = wetL * wet1 + wetR * wet2 + l[k] * dry;
                r[k] = wetR * wet1 + wetL * wet2 + r[k] * dry;
            }
        }
    }
}

// The framework's mono path steps only the dry and first wet gain.
void FastReverb::processMono (float* samples, int numSamples) noexcept
{
    // Only the first channel's network runs, so the second channel's lines and damping states stay
    // as they were.
    alignas (16) float input[maxChunk], wet[maxChunk];
    float* const out[] = { wet };

    for (int start = 0; start < numSamples; start += maxChunk)
    {
        const int n = juce::jmin (maxChunk, numSamples - start);
        float* __restrict x = samples + start;

        for (int k = 0; k < n; ++k)
            input[k] = x[k] * gain;

        runNetworks (1, input, out, n);

        if (dryGain.isSmoothing() || wetGain1.isSmoothing())
        {
            alignas (16) float dry[maxChunk], wet1[maxChunk];
            dryGain.fill (dry, n);
            wetGain1.fill (wet1, n);
            for (int k = 0; k < n; ++k)
                x[k] = wet[k] * wet1[k] + x[k] * dry[k];
        }
        else
        {
            const float dry = dryGain.getTargetValue(), wet1 = wetGain1.getTargetValue();
            for (int k = 0; k < n; ++k)
                x[k] = wet[k] * wet1 + x[k] * dry;
        }
    }
}
} // namespace corvane
