/*
 * Implements a chorus and a phaser that work in place on one or two channels. Setters store values
 * and, except for the two centre settings, steer 50 ms ramps; process cuts the audio into slices
 * no longer than the prepared block. Each slice computes one LFO curve for both channels, saves
 * the dry signal, runs each channel with feedback and mixes. The chorus derives a delay per
 * sample, the phaser a filter coefficient every maxUpdateCounter samples. LFO phase, ramps and
 * filter memory carry over between slices, and prepare must run before process because it sizes
 * the scratch arrays.
 */
#include "engine/ModulationEffects.h"

#include "engine/DelayTap.h"

namespace corvane
{
namespace
{
constexpr double smoothingSeconds = 0.05;
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

// The framework oscillator's block: sin (phase - pi), the phase advanced per sample, with the
// frequency smoother stepped per sample only while it glides.
void runOscillator (juce::dsp::Phase<float>& phase, juce::SmoothedValue<float>& frequency, float oscSampleRate, float* out,
                    int n) noexcept
{
    const float baseIncrement = twoPi / oscSampleRate;
    if (frequency.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            out[i] = phase.advance (baseIncrement * frequency.getNextValue()) - pi;
        // Adding 0.0f turns a negative zero into a positive one and leaves other values alone.
        for (int i = 0; i < n; ++i)
            out[i] = 0.0f + std::sin (out[i]);
        return;
    }

    // A settled ramp returns its target without moving, so one increment serves the whole run.
    const float increment = baseIncrement * frequency.getNextValue();
    for (int i = 0; i < n; ++i)
        out[i] = 0.0f + std::sin (phase.advance (increment) - pi);
}

// The framework block's multiplication by a smoother: per sample while it glides, else by its target.
void multiplyBy (float* const* channels, int numChannels, int n, Smoother& value) noexcept
{
    if (! value.isSmoothing())
    {
        const float gain = value.getTargetValue();
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::multiply (channels[ch], gain, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // One ramp step per sample, shared by the channels: stepping it per channel would give
        // them different gains and end the glide early.
        const float gain = value.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= gain;
    }
}

// The framework's linear dry/wet mixer: wet scaled, dry scaled, then summed.
void mixDryWet (float* const* channels, juce::AudioBuffer<float>& dry, int numChannels, int n, Smoother& wetVolume,
                Smoother& dryVolume) noexcept
{
    multiplyBy (channels, numChannels, n, wetVolume);
    float* dryChannels[2] = { dry.getWritePointer (0), dry.getWritePointer (1) };
    multiplyBy (dryChannels, numChannels, n, dryVolume);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::add (channels[ch], dryChannels[ch], n);
}

void setLinearMix (float mix, Smoother& dryVolume, Smoother& wetVolume) noexcept
{
    // A mix of 0.25 aims dry at 0.75 and wet at 0.25, so the two targets sum to 1.
    mix = juce::jlimit (0.0f, 1.0f, mix);
    dryVolume.setTargetValue (1.0f - mix);
    wetVolume.setTargetValue (mix);
}
} // namespace

//==============================================================================
ModulationChorus::ModulationChorus() = default;

void ModulationChorus::setRate (float newRateHz)
{
    rate = newRateHz;
    update();
}

void ModulationChorus::setDepth (float newDepth)
{
    depth = newDepth;
    update();
}

void ModulationChorus::setCentreDelay (float newDelayMs)
{
    // The upper limit is the one prepare sizes the delay lines for. There is no ramp here: the
    // next slice takes the new value whole.
    centreDelay = juce::jlimit (1.0f, maxCentreDelayMs, newDelayMs);
}

void ModulationChorus::setFeedback (float newFeedback)
{
    feedback = newFeedback;
    update();
}

void ModulationChorus::setMix (float newMix)
{
    mix = newMix;
    update();
}

void ModulationChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maxBlock = (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize);

    // Longest delay in samples: the full LFO swing plus the largest centre delay, in milliseconds,
    // times the rate. It holds for depths up to maxDepth. The line gets one slot more, since the
    // sample being written takes a place too.
    const auto maxPossibleDelay = std::ceil ((maximumDelayModulation * maxDepth * oscVolumeMultiplier + maxCentreDelayMs)
                                             * sampleRate / 1000.0);
    lineSize = juce::jmax (4, (int) maxPossibleDelay + 1);
    for (auto& l : line)
        l.assign ((size_t) lineSize, 0.0f);

    dry.setSize (2, maxBlock, false, false, true);
    delayTimes.assign ((size_t) maxBlock, 0.0f);

    oscSampleRate = (float) sampleRate;
    phase.reset();
    frequency.reset (oscSampleRate, smoothingSeconds);

    // Targets first, then reset: resetting a ramp jumps it to its target, so the first block
    // starts at the set values instead of gliding towards them.
    update();
    reset();
}

void ModulationChorus::reset() noexcept
{
    lastOutput.fill (0.0f);
    for (auto& l : line)
        std::fill (l.begin(), l.end(), 0.0f);
    position.fill (0);

    phase.reset();
    frequency.reset (oscSampleRate, smoothingSeconds);
    dryVolume.reset (sampleRate, smoothingSeconds);
    wetVolume.reset (sampleRate, smoothingSeconds);
    oscVolume.reset (sampleRate, smoothingSeconds);
    for (auto& v : feedbackVolume)
        v.reset (sampleRate, smoothingSeconds);
}

void ModulationChorus::update() noexcept
{
    frequency.setTargetValue (rate);
    oscVolume.setTargetValue (depth * oscVolumeMultiplier);
    setLinearMix (mix, dryVolume, wetVolume);
    for (auto& v : feedbackVolume)
        v.setTargetValue (feedback);
}

void ModulationChorus::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, 2);
    if (numChannels <= 0 || maxBlock <= 0)
        return;

    // The scratch arrays hold maxBlock samples, so a longer call is cut up: 1000 samples with a
    // maxBlock of 512 run as 512 and 488.
    for (int start = 0; start < numSamples; start += maxBlock)
    {
        float* slice[2] = { channels[0] + start, numChannels > 1 ? channels[1] + start : nullptr };
        processSlice (slice, numChannels, juce::jmin (maxBlock, numSamples - start));
    }
}

void ModulationChorus::processSlice (float* const* channels, int numChannels, int n) noexcept
{
    float* delays = delayTimes.data();
    runOscillator (phase, frequency, oscSampleRate, delays, n);
    multiplyBy (&delays, 1, n, oscVolume);
    for (int i = 0; i < n; ++i)
    {
        // The 1 ms floor keeps the delay positive when the LFO swings below the centre by more
        // than the centre itself. At 48000 Hz a result of 7 ms becomes 336 samples.
        const auto lfo = juce::jmax (1.0f, maximumDelayModulation * delays[i] + centreDelay);
        delays[i] = (float) (lfo * sampleRate / 1000.0);
    }

    // The loop below overwrites the channels with the wet signal, so the input is saved first for
    // the mix.
    for (int ch = 0; ch < numChannels; ++ch)
        dry.copyFrom (ch, 0, channels[ch], n);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* data = channels[ch];
        float* l = line[(size_t) ch].data();
        int pos = position[(size_t) ch];
        float last = lastOutput[(size_t) ch];
        auto& fb = feedbackVolume[(size_t) ch];

        for (int i = 0; i < n; ++i)
        {
            // Feedback is the previous output, scaled and subtracted, so a positive setting comes
            // back inverted.
            l[pos] = data[i] - last;

            const float output = DelayTap (pos, delays[i], lineSize).read (l);

            // Writing walks backwards, so older samples lie at rising indexes: the previous one is
            // at pos + 1, wrapping to 0 past the end.
            pos = pos == 0 ? lineSize - 1 : pos - 1;
            data[i] = output;
            last = output * fb.getNextValue();
        }

        position[(size_t) ch] = pos;
        lastOutput[(size_t) ch] = last;
    }

    mixDryWet (channels, dry, numChannels, n, wetVolume, dryVolume);
}

//==============================================================================
ModulationPhaser::ModulationPhaser() = default;

void ModulationPhaser::setRate (float newRateHz)
{
    rate = newRateHz;
    update();
}

void ModulationPhaser::setDepth (float newDepth)
{
    depth = newDepth;
    update();
}

void ModulationPhaser::setCentreFrequency (float newCentreHz)
{
    // Stores the centre as a position from 0 to 1 on a log scale: with a top of 20000 Hz, 20 Hz
    // gives 0 and about 632 Hz gives 0.5. The top depends on the current sample rate and must
    // match the one in processSlice, so call this after prepare.
    normCentreFrequency = juce::mapFromLog10 (newCentreHz, 20.0f, (float) juce::jmin (20000.0, 0.49 * sampleRate));
}

void ModulationPhaser::setFeedback (float newFeedback)
{
    feedback = newFeedback;
    update();
}

void ModulationPhaser::setMix (float newMix)
{
    mix = newMix;
    update();
}

void ModulationPhaser::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maxBlock = (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize);
    // The most updates a slice can contain. The coefficient array needs one more entry, for the
    // samples before the slice's first update.
    const int maxUpdates = maxBlock / maxUpdateCounter + 1;
    updateFrequencies.assign ((size_t) maxUpdates, 0.0f);
    updateCoefficients.assign ((size_t) maxUpdates + 1, 0.0f);
    dry.setSize (2, maxBlock, false, false, true);

    // The LFO and its depth ramp step once per update, not per sample, so they run at this lower
    // rate to keep their speed and ramp time right.
    oscSampleRate = (float) (sampleRate / (double) maxUpdateCounter);
    phase.reset();
    frequency.reset (oscSampleRate, smoothingSeconds);

    update();
    reset();
}

void ModulationPhaser::reset() noexcept
{
    lastOutput.fill (0.0f);
    for (auto& s : stageState)
        s.fill (0.0f);

    phase.reset();
    frequency.reset (oscSampleRate, smoothingSeconds);
    dryVolume.reset (sampleRate, smoothingSeconds);
    wetVolume.reset (sampleRate, smoothingSeconds);
    oscVolume.reset (sampleRate / (double) maxUpdateCounter, smoothingSeconds);
    for (auto& v : feedbackVolume)
        v.reset (sampleRate, smoothingSeconds);

    // The first sample after a reset is then an update, so no sample uses the old cutoff.
    updateCounter = 0;
}

void ModulationPhaser::update() noexcept
{
    frequency.setTargetValue (rate);
    // The oscillator spans -1 to 1, so full depth sweeps half the log range to either side of the
    // centre.
    oscVolume.setTargetValue (depth * 0.5f);
    setLinearMix (mix, dryVolume, wetVolume);
    for (auto& v : feedbackVolume)
        v.setTargetValue (feedback);
}

float ModulationPhaser::coefficientFor (float cutoffHz) const noexcept
{
    // The cutoff must stay below half the sample rate, where the tangent blows up; the 0.49 limit
    // in processSlice sees to that. A cutoff of a quarter of the rate gives g = 1 and a
    // coefficient of 0.5.
    const auto g = (float) std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate);
    return g / (1 + g);
}

void ModulationPhaser::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, 2);
    if (numChannels <= 0 || maxBlock <= 0)
        return;

    for (int start = 0; start < numSamples; start += maxBlock)
    {
        float* slice[2] = { channels[0] + start, numChannels > 1 ? channels[1] + start : nullptr };
        processSlice (slice, numChannels, juce::jmin (maxBlock, numSamples - start));
    }
}

void ModulationPhaser::processSlice (float* const* channels, int numChannels, int n) noexcept
{
    // Updates fall on the samples where the running counter is 0.
    const int firstUpdate = updateCounter == 0 ? 0 : maxUpdateCounter - updateCounter;
    // With an interval of 4, a counter of 3 and n = 10, firstUpdate is 1 and there are 3 updates,
    // at samples 1, 5 and 9.
    const int numUpdates = firstUpdate < n ? (n - 1 - firstUpdate) / maxUpdateCounter + 1 : 0;

    float* freq = updateFrequencies.data();
    if (numUpdates > 0)
    {
        runOscillator (phase, frequency, oscSampleRate, freq, numUpdates);
        multiplyBy (&freq, 1, numUpdates, oscVolume);
    }

    const auto top = (float) juce::jmin (20000.0, 0.49 * sampleRate);
    float* coefficient = updateCoefficients.data();
    coefficient[0] = coefficientFor (cutoff); // until the block's first update
    for (int k = 0; k < numUpdates; ++k)
    {
        // Modulation is added on the log scale, so equal swings are equal musical intervals. A sum
        // of 0.75 with a top of 20000 Hz gives about 3557 Hz; sums outside 0 to 1 stick at the
        // ends.
        const auto lfo = juce::jlimit (0.0f, 1.0f, freq[k] + normCentreFrequency);
        freq[k] = juce::mapToLog10 (lfo, 20.0f, top);
        coefficient[k + 1] = coefficientFor (freq[k]);
    }

    for (int ch = 0; ch < numChannels; ++ch)
        dry.copyFrom (ch, 0, channels[ch], n);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* data = channels[ch];
        auto s = stageState[(size_t) ch];
        float last = lastOutput[(size_t) ch];
        auto& fb = feedbackVolume[(size_t) ch];
        // Each channel walks the same coefficients from the start, so both sweep together.
        int next = firstUpdate, k = 0;
        float G = coefficient[0];

        for (int i = 0; i < n; ++i)
        {
            if (i == next)
            {
                G = coefficient[++k];
                next += maxUpdateCounter;
            }

            float output = data[i] - last;
            // Each stage is a first-order all-pass: y is the low-passed input, and 2 * y - input
            // keeps the level while shifting the phase. From state 0 with G = 0.5, an input of 1
            // gives y = 0.5, state 1 and output 0; a second 1 gives output 1.
            for (auto& state : s)
            {
                const float v = G * (output - state);
                const float y = v + state;
                state = y + v;
                output = 2 * y - output;
            }

            data[i] = output;
            last = output * fb.getNextValue();
        }

        stageState[(size_t) ch] = s;
        lastOutput[(size_t) ch] = last;
    }

    // Without an update in this slice freq holds old data, so the cutoff stays as it was for the
    // next slice's coefficient[0].
    if (numUpdates > 0)
        cutoff = freq[numUpdates - 1];
    // Keeps the update spacing even across slices of any length: in the example above, (3 + 10) %
    // 4 = 1, so the next update comes 3 samples into the next slice.
    updateCounter = (updateCounter + n) % maxUpdateCounter;

    mixDryWet (channels, dry, numChannels, n, wetVolume, dryVolume);
}
} // namespace corvane
