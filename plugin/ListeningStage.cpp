/*
 * Wraps the processing chain: before() measures the input and keeps a dry copy while a bypass fade
 * runs, and after() measures the output, applies the loudness match and blends in the dry copy.
 * The two must be called in that order for each block, because dryValid and bypassMix carry the
 * fade from one to the other.
 */
#include "plugin/ListeningStage.h"

#include <cmath>

namespace corvane
{
void ListeningStage::prepare (double sampleRate, int maximumBlockSize)
{
    inputLoudness.prepare (sampleRate);
    outputLoudness.prepare (sampleRate);
    // Hosts may send larger blocks than announced; those switch without the crossfade.
    dry.setSize (2, juce::jmax (maximumBlockSize, 1));
    // At 44100 Hz a full fade takes 441 samples, so the step is 1/441.
    bypassStep = (float) (1.0 / juce::jmax (1.0, sampleRate * crossfadeSeconds));
    // The share of the remaining difference closed per 100 ms block: 1 - exp(-0.1 / 2), about
    // 0.049.
    matchAlpha = 1.0 - std::exp (-LoudnessTracker::blockSeconds / matchSeconds);
    dryValid = false;
}

bool ListeningStage::before (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool bypass, bool measureInput) noexcept
{
    numChannels = juce::jmin (numChannels, 2, buffer.getNumChannels());
    if (measureInput)
        inputLoudness.process (buffer.getArrayOfReadPointers(), numChannels, numSamples);

    bypassTarget = bypass;
    const auto target = bypass ? 1.0f : 0.0f;
    if (bypassMix == target && ! bypass)
    {
        dryValid = false;
        return true;
    }
    if (numSamples > dry.getNumSamples())
    {
        // Without room for a dry copy the mix jumps straight to its target.
        bypassMix = target;
        dryValid = false;
        return ! bypass;
    }
    if (bypassMix == target) // fully bypassed: the input passes untouched
    {
        dryValid = false;
        return false;
    }
    // The chain overwrites the buffer, so the input must be saved first.
    for (int ch = 0; ch < numChannels; ++ch)
        dry.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    dryValid = true;
    return true;
}

void ListeningStage::after (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool match, bool measure) noexcept
{
    numChannels = juce::jmin (numChannels, 2, buffer.getNumChannels());
    // A mix of 1 without a dry copy means the chain was not needed, so the match correction is not
    // updated from this output.
    const bool processed = bypassMix < 1.0f || dryValid;

    if (measure || match)
    {
        const auto blocks = outputLoudness.process (buffer.getArrayOfReadPointers(), numChannels, numSamples);
        // Oldest first, every block a large host buffer completed.
        for (int b = juce::jmin (blocks, LoudnessTracker::blocksPerShortTerm) - 1; measure && b >= 0; --b)
        {
            const auto power = (float) outputLoudness.blockPower (b);
            const float* one[] = { &power };
            outputBlocks.push (one, 1, 1);
        }
        if (blocks > 0)
        {
            const auto in = LoudnessTracker::toLufs (inputLoudness.shortTermPower());
            const auto out = LoudnessTracker::toLufs (outputLoudness.shortTermPower());
            if (match && processed && in > silentLufs && out > silentLufs)
            {
                const auto target = juce::jlimit ((double) -matchLimitDb, (double) matchLimitDb, in - out);
                // One step per completed block keeps the speed independent of the host's buffer
                // size. From 0 towards 6 dB, the first step adds about 0.29 dB.
                for (int b = 0; b < blocks; ++b)
                    matchDb += (target - matchDb) * matchAlpha;
            }
        }
    }
    if (! match)
        matchDb = 0.0; // the gain goes back within this block's ramp

    if (appliedMatchGain != 1.0f || matchDb != 0.0)
    {
        auto peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, numSamples));
        // A lift stops where the block's peak would pass full scale; a cut is always allowed.
        const auto ceiling = peak > 0.0f ? juce::jmax (1.0f, 1.0f / peak) : 1.0e6f;
        const auto limited = [ceiling] (float g) { return g > 1.0f ? juce::jmin (g, ceiling) : g; };
        // The ramp starts from the gain the previous block ended on, held under this block's
        // ceiling.
        const auto start = limited (appliedMatchGain);
        const auto end = limited ((float) std::pow (10.0, matchDb / 20.0));
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.applyGainRamp (ch, 0, numSamples, start, end);
        // Settling on exactly 1 lets later blocks skip the gain and isIdle() become true.
        appliedMatchGain = std::abs (end - 1.0f) < 1.0e-6f && matchDb == 0.0 ? 1.0f : end;
        publishedMatchDb.store (20.0f * std::log10 (end), std::memory_order_relaxed);
    }
    else
    {
        publishedMatchDb.store (0.0f, std::memory_order_relaxed);
    }

    if (dryValid)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Towards the input while bypassing, back to the chain otherwise.
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* out = buffer.getWritePointer (ch);
                // A mix of 0 gives the processed signal and 1 the input. The mix moves after both
                // channels are written, so they fade together, and a reversed bypass continues
                // from the current mix.
                out[i] = out[i] + bypassMix * (dry.getSample (ch, i) - out[i]);
            }
            bypassMix = juce::jlimit (0.0f, 1.0f, bypassMix + (bypassTarget ? bypassStep : -bypassStep));
        }
        dryValid = false;
    }
}
} // namespace corvane
