#include "engine/VocalChain.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/EngineConstants.h"
#include "engine/TempoSync.h"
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
    std::apply ([&spec] (auto&... stage) { (stage.prepare (spec), ...); }, stages);
    reset();
}

void VocalChain::reset()
{
    resetStages();
    wasPlaying = false;
    expectedPpq = std::numeric_limits<double>::quiet_NaN();
}

void VocalChain::resetStages()
{
    stagesClear = true;
    std::apply ([] (auto&... stage) { (stage.reset(), ...); }, stages);
}

void VocalChain::followTransport (const ChainSettings& s, int numSamples) noexcept
{
    const bool known = std::isfinite (s.ppq);
    auto& fxRack = std::get<FxRack> (stages);
    if (s.playing && ! wasPlaying)
    {
        std::get<VocalChorus> (stages).restartLfo();
        auto& delaySend = std::get<DelaySend> (stages);
        delaySend.restartLfo();
        // From here on the sends count silence as a new instance does.
        std::get<ShortVerb> (stages).restartGate();
        std::get<ReverbSend> (stages).restartGate();
        delaySend.restartGate();
        fxRack.restartModulation (s.fx, s.ppq, false);
    }
    // A locate or a loop while playing: the song position jumped by more than a sample.
    else if (s.playing && known && std::isfinite (expectedPpq)
             && std::abs (s.ppq - expectedPpq) > sanitiseTempo (s.bpm) / (60.0 * sampleRate))
    {
        fxRack.restartModulation (s.fx, s.ppq, true);
    }
    wasPlaying = s.playing;
    expectedPpq = s.playing && known ? s.ppq + numSamples * sanitiseTempo (s.bpm) / (60.0 * sampleRate)
                                     : std::numeric_limits<double>::quiet_NaN();
}

void VocalChain::process (juce::AudioBuffer<float>& buffer, const ChainSettings& settings)
{
    juce::ScopedNoDenormals noDenormals;

    const int c = juce::jmin (buffer.getNumChannels(), 2);
    const int total = buffer.getNumSamples();
    if (c <= 0 || total <= 0 || preparedBlockSize <= 0)
        return;
    followTransport (settings, total);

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
        slice.getArrayOfWritePointers();
        processSlice (slice, settings);
    }
}

void VocalChain::processSlice (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    std::apply ([&] (auto&... stage) { (step (stage, block, s) && ...); }, stages);
}

void VocalChain::refuseSlice (juce::AudioBuffer<float>& block) noexcept
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        std::memset (block.getWritePointer (ch), 0, sizeof (float) * (size_t) block.getNumSamples());
    // Hosts that send one broken block after another clear the stages only once.
    if (! stagesClear)
        resetStages();
    if (faults < std::numeric_limits<int>::max())
        ++faults;
    ChainMeters::raise (meters.inputPeak, std::numeric_limits<float>::infinity());
    ChainMeters::raise (meters.outputPeak, std::numeric_limits<float>::infinity());
}

bool VocalChain::step (Compressor& compressor, juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    compressor.process (block, s);
    ChainMeters::raise (meters.gainReduction, compressor.getBlockReduction());
    return true;
}

bool VocalChain::step (FxRack& rack, juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    rack.processInserts (block, block.getNumChannels(), block.getNumSamples(), s.fx, s.bpm);
    return true;
}

bool VocalChain::step (RackStereoImage&, juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    std::get<FxRack> (stages).processStereoImage (block, block.getNumChannels(), block.getNumSamples(), s.fx, s.bpm);
    return true;
}

// Both sends hear the same signal and neither hears the other: the reverb adds its return
// after the send copy was taken.
bool VocalChain::step (DelaySend& delay, juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    delay.process (block, std::get<SendCopy> (stages).get(), s);
    return true;
}

bool VocalChain::step (DryWetMix& mix, juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    mix.process (block, std::get<DryCopy> (stages).get(), s);
    return true;
}

namespace
{
// The largest magnitude of both channels in one pass; with `flush`, each sample below 1e-30 in
// magnitude is first set to 0 in place (a NaN compares false and is kept). The maximum passes
// infinities on but drops NaNs, so those are looked for beside it. A mono block gives the same
// channel as both.
template <bool flush, typename Sample>
float peakOfChannels (Sample* left, Sample* right, int n) noexcept
{
    static_assert (flush == ! std::is_const_v<Sample>, "only a flush writes");
    int i = 0;
    float peak = 0.0f;
    bool nan = false;
#if CORVANE_FILTERS_SSE2
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 unordered = _mm_setzero_ps();
    const auto load = [&] (Sample* x) {
        __m128 v = _mm_loadu_ps (x);
        if constexpr (flush)
        {
            v = _mm_andnot_ps (_mm_cmplt_ps (_mm_and_ps (v, magnitude), _mm_set1_ps (1.0e-30f)), v);
            _mm_storeu_ps (x, v);
        }
        return v;
    };
    const auto magnitudes = [&] (int k) {
        const __m128 l = load (left + k), r = load (right + k);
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
        if constexpr (flush)
        {
            left[i] = std::abs (left[i]) < 1.0e-30f ? 0.0f : left[i];
            right[i] = std::abs (right[i]) < 1.0e-30f ? 0.0f : right[i];
        }
        nan = nan || std::isnan (left[i]) || std::isnan (right[i]);
        peak = juce::jmax (peak, std::abs (left[i]), std::abs (right[i]));
    }
    return nan ? std::numeric_limits<float>::quiet_NaN() : peak;
}
} // namespace

float VocalChain::peakOf (const juce::AudioBuffer<float>& block) noexcept
{
    return peakOfChannels<false> (block.getReadPointer (0), block.getReadPointer (block.getNumChannels() > 1 ? 1 : 0),
                                  block.getNumSamples());
}

float VocalChain::flushTinyAndPeak (juce::AudioBuffer<float>& block) noexcept
{
    return peakOfChannels<true> (block.getWritePointer (0), block.getWritePointer (block.getNumChannels() > 1 ? 1 : 0),
                                 block.getNumSamples());
}
} // namespace corvane
