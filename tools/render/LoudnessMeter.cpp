/*
 * Measures audio block by block and reports the results in decibels and loudness units. The order
 * is prepare, add for each block, then finish, after which the getters are complete. Each block
 * feeds the sample peak and the true-peak meter, and also the libebur128 state when one exists.
 * That state stays null unless the build has the library and prepare was asked for loudness or
 * range, so the loudness getters test it and answer NaN without it.
 */
#include "tools/render/LoudnessMeter.h"

#include <cmath>
#include <limits>

#if CORVANE_HAS_EBUR128
#include <ebur128.h>
#endif

namespace corvane
{
LoudnessMeter::~LoudnessMeter()
{
    release();
}

void LoudnessMeter::release()
{
#if CORVANE_HAS_EBUR128
    if (state != nullptr)
    {
        // The destroy call clears only this typed copy of the pointer, so state is nulled by hand;
        // otherwise prepare followed by the destructor would free it twice.
        auto* s = static_cast<ebur128_state*> (state);
        ebur128_destroy (&s);
        state = nullptr;
    }
#endif
}

bool LoudnessMeter::isAvailable() noexcept
{
    return CORVANE_HAS_EBUR128 != 0;
}

void LoudnessMeter::prepare (int numChannels, double sampleRate, int maxBlockSize, bool measureLoudness, bool measureRangeAndTruePeak)
{
    release();
    channels = numChannels;
    peak = 0.0f;
    range = measureRangeAndTruePeak;
    truePeak.prepare (range ? numChannels : 0, sampleRate);
#if CORVANE_HAS_EBUR128
    // The channels as they are: a mono file is one channel, not a dual-mono pair.
    if (measureLoudness || range)
    {
        // Room for one block of interleaved frames, at least one frame even when maxBlockSize is
        // zero.
        interleaved.assign ((size_t) (numChannels * juce::jmax (1, maxBlockSize)), 0.0f);
        // Asking for the range also turns on integrated loudness, whatever measureLoudness says.
        state = ebur128_init ((unsigned int) numChannels, (unsigned long) sampleRate, range ? EBUR128_MODE_I | EBUR128_MODE_LRA : EBUR128_MODE_I);
    }
#else
    juce::ignoreUnused (sampleRate, maxBlockSize, measureLoudness);
#endif
}

void LoudnessMeter::add (const juce::AudioBuffer<float>& block, int numSamples)
{
    add (block.getArrayOfReadPointers(), numSamples);
}

void LoudnessMeter::finish()
{
    truePeak.flush();
}

void LoudnessMeter::add (const float* const* block, int numSamples)
{
    // The negated minimum covers negative swings: samples between -0.8 and 0.5 give a peak of 0.8.
    for (int ch = 0; ch < channels; ++ch)
        peak = juce::jmax (peak, juce::FloatVectorOperations::findMaximum (block[ch], numSamples),
                           -juce::FloatVectorOperations::findMinimum (block[ch], numSamples));
    truePeak.add (block, numSamples);

#if CORVANE_HAS_EBUR128
    if (state == nullptr)
        return;
    const int maxFrames = (int) interleaved.size() / juce::jmax (1, channels);
    // A block longer than prepared goes through in pieces: with room for 512 frames, 1200 become
    // 512, 512 and 176. The maxFrames test matters because a step of zero would loop forever.
    for (int start = 0; start < numSamples && maxFrames > 0; start += maxFrames)
    {
        const int n = juce::jmin (maxFrames, numSamples - start);
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* src = block[ch] + start;
            for (int i = 0; i < n; ++i)
                interleaved[(size_t) (i * channels + ch)] = src[i];
        }
        ebur128_add_frames_float (static_cast<ebur128_state*> (state), interleaved.data(), (size_t) n);
    }
#endif
}

float LoudnessMeter::getPeakDb() const noexcept
{
    return peak > 0.0f ? 20.0f * std::log10 (peak) : -std::numeric_limits<float>::infinity();
}

double LoudnessMeter::getIntegratedLufs() const
{
#if CORVANE_HAS_EBUR128
    double lufs = 0.0;
    if (state != nullptr && ebur128_loudness_global (static_cast<ebur128_state*> (state), &lufs) == EBUR128_SUCCESS)
        return lufs;
#endif
    return std::numeric_limits<double>::quiet_NaN();
}
} // namespace corvane

namespace corvane
{
double LoudnessMeter::getLoudnessRange() const
{
#if CORVANE_HAS_EBUR128
    double lu = 0.0;
    // The range flag is checked too, since a state made for loudness alone lacks the mode this
    // query needs.
    if (state != nullptr && range && ebur128_loudness_range (static_cast<ebur128_state*> (state), &lu) == EBUR128_SUCCESS)
        return lu;
#endif
    return std::numeric_limits<double>::quiet_NaN();
}

double LoudnessMeter::getTruePeakDb() const
{
    if (! range)
        return std::numeric_limits<double>::quiet_NaN();
    const auto p = truePeak.getPeak();
    return p > 0.0f ? 20.0 * std::log10 ((double) p) : -std::numeric_limits<double>::infinity();
}
} // namespace corvane
