#include "engine/VocalChain.h"

#include <cstring>
#include <limits>

#include "engine/EngineConstants.h"
#include "engine/dsp/FilterKernels.h"

namespace corvane
{
VocalChain::VocalChain() = default;

void VocalChain::prepare (double newSampleRate, int maximumBlockSize)
{
    // A host's rate outside the designed range (an infinite or negative one included) leaves
    // the chain unprepared: audio passes through untouched rather than through broken designs.
    if (! isSupportedSampleRate (newSampleRate))
    {
        preparedBlockSize = 0;
        return;
    }
    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax (1, maximumBlockSize);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) preparedBlockSize, 2 };

    for (auto* b : { &dryBuffer, &reverbBuffer, &sendBuffer })
        b->setSize (2, preparedBlockSize, false, false, true);
    for (int ch = 0; ch < 2; ++ch)
    {
        dry[ch] = dryBuffer.getWritePointer (ch);
        send[ch] = sendBuffer.getWritePointer (ch);
    }

    inputGain.prepare (spec);
    cuts.prepare (spec);
    compressor.prepare (spec);
    eq.prepare (spec);
    deEsser.prepare (spec);
    saturation.prepare (spec);
    vocalChorus.prepare (spec);
    fxRack.prepare (spec);
    shortVerb.prepare (spec);
    reverbSend.prepare (spec);
    delaySend.prepare (spec);
    outputGain.prepare (spec);

    reset();
}

void VocalChain::reset()
{
    resetStages();
}

void VocalChain::resetStages()
{
    stagesClear = true;
    inputGain.reset();
    cuts.reset();
    compressor.reset();
    eq.reset();
    deEsser.reset();
    saturation.reset();
    vocalChorus.reset();
    fxRack.reset();
    shortVerb.reset();
    reverbSend.reset();
    delaySend.reset();
    outputGain.reset();
}

void VocalChain::process (juce::AudioBuffer<float>& buffer, const ChainSettings& settings)
{
    juce::ScopedNoDenormals noDenormals;

    const int c = juce::jmin (buffer.getNumChannels(), 2);
    const int total = buffer.getNumSamples();
    if (c <= 0 || total <= 0 || preparedBlockSize <= 0)
        return;

    float* const* host = buffer.getArrayOfWritePointers();
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        const int n = juce::jmin (preparedBlockSize, total - start);
        float* channels[2] = { host[0] + start, c > 1 ? host[1] + start : nullptr };
        // Hosts mostly hand the same memory every block: then the slice already refers to it,
        // and asking for its write pointers marks it not clear, as a fresh reference would.
        if (channels[0] != sliceChannels[0] || channels[1] != sliceChannels[1] || n != slice.getNumSamples()
            || c != slice.getNumChannels())
        {
            sliceChannels[0] = channels[0];
            sliceChannels[1] = channels[1];
            slice.setDataToReferTo (sliceChannels, c, n); // the host's memory, no allocation
        }
        processSlice (slice, slice.getArrayOfWritePointers(), settings);
    }
}

void VocalChain::processSlice (juce::AudioBuffer<float>& block, float* const* x, const ChainSettings& s)
{
    const int c = block.getNumChannels();
    const int n = block.getNumSamples();
    const size_t bytes = sizeof (float) * (size_t) n;

    // The input gain keeps no signal state, so the check can follow it and share the meter's pass.
    inputGain.process (block, s);
    const float in = peakOf (x, c, n);
    if (! (in <= faultLevel))
    {
        refuseSlice (x, c, n);
        return;
    }
    raiseMeter (inputPeak, in);
    stagesClear = false;

    // The work buffers are only ever written through their pointers, so they are never
    // marked clear and a plain copy is what copyFrom would do.
    for (int ch = 0; ch < c; ++ch)
        std::memcpy (dry[ch], x[ch], bytes);

    cuts.process (block, s);
    compressor.process (block, s);
    raiseMeter (gainReduction, compressor.getBlockReduction());
    eq.process (block, s);
    deEsser.process (block, s);
    saturation.process (block, s);
    vocalChorus.process (block, s);
    fxRack.processInserts (block, c, n, s.fx, s.bpm);
    shortVerb.process (block, s);

    for (int ch = 0; ch < c; ++ch)
        std::memcpy (send[ch], x[ch], bytes);

    // Both sends hear the same signal and neither hears the other.
    reverbSend.process (block, reverbBuffer, s);
    delaySend.process (block, sendBuffer, s);
    fxRack.processWidener (block, c, n, s.fx, s.bpm);
    mix.process (block, dryBuffer, s);
    outputGain.process (block, s);
    const float out = peakOf (x, c, n);
    if (! (out <= faultLevel)) // a stage went out of range: its state may hold the fault
    {
        refuseSlice (x, c, n);
        return;
    }
    raiseMeter (outputPeak, out);
}

void VocalChain::refuseSlice (float* const* x, int c, int n) noexcept
{
    for (int ch = 0; ch < c; ++ch)
        std::memset (x[ch], 0, sizeof (float) * (size_t) n);
    // Hosts that send one broken block after another clear the stages only once.
    if (! stagesClear)
        resetStages();
    if (faults < std::numeric_limits<int>::max())
        ++faults;
    raiseMeter (inputPeak, std::numeric_limits<float>::infinity());
    raiseMeter (outputPeak, std::numeric_limits<float>::infinity());
}

float VocalChain::peakOf (const float* const* x, int c, int n) noexcept
{
    // The largest magnitude of both channels in one pass. The maximum passes infinities on
    // but drops NaNs, so those are looked for beside it.
    const float* left = x[0];
    const float* right = c > 1 ? x[1] : x[0];
    int i = 0;
    float peak = 0.0f;
    bool nan = false;
#if CORVANE_FILTERS_SSE2
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 unordered = _mm_setzero_ps();
    const auto magnitudes = [&] (int k) {
        const __m128 l = _mm_loadu_ps (left + k), r = _mm_loadu_ps (right + k);
        unordered = _mm_or_ps (unordered, _mm_cmpunord_ps (l, r));
        return _mm_max_ps (_mm_and_ps (l, magnitude), _mm_and_ps (r, magnitude));
    };
    __m128 p = _mm_setzero_ps(), q = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8)
    {
        p = _mm_max_ps (p, magnitudes (i));
        q = _mm_max_ps (q, magnitudes (i + 4));
    }
    if (i + 4 <= n)
    {
        p = _mm_max_ps (p, magnitudes (i));
        i += 4;
    }
    p = _mm_max_ps (p, q);
    p = _mm_max_ps (p, _mm_movehl_ps (p, p));
    p = _mm_max_ss (p, _mm_shuffle_ps (p, p, _MM_SHUFFLE (1, 1, 1, 1)));
    peak = _mm_cvtss_f32 (p);
    nan = _mm_movemask_ps (unordered) != 0;
#endif
    for (; i < n; ++i)
    {
        nan = nan || std::isnan (left[i]) || std::isnan (right[i]);
        peak = juce::jmax (peak, std::abs (left[i]), std::abs (right[i]));
    }
    return nan ? std::numeric_limits<float>::quiet_NaN() : peak;
}

void VocalChain::raiseMeter (std::atomic<float>& meter, float value) noexcept
{
    if (value > meter.load (std::memory_order_relaxed))
        meter.store (value, std::memory_order_relaxed);
}
} // namespace corvane
