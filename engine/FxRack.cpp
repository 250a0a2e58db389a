/*
 * Runs the optional effects over an audio buffer in two groups, the inserts and the stereo image,
 * each a tuple whose type order is the processing order. Both process calls share one routine that
 * skips a group with nothing switched on and limits the channel and sample counts. Prepare must
 * come first: until a block size is stored, that routine leaves the audio as it is.
 */
#include "engine/FxRack.h"

#include <cmath>

#include "engine/TempoSync.h"

namespace corvane
{
void FxRack::prepare (const juce::dsp::ProcessSpec& spec)
{
    preparedBlockSize = (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize);
    auto prepareEach = [&spec] (auto&... effects) { (effects.prepare (spec), ...); };
    std::apply (prepareEach, inserts);
    std::apply (prepareEach, stereoImage);
}

void FxRack::reset()
{
    auto resetEach = [] (auto&... effects) { (effects.reset(), ...); };
    std::apply (resetEach, inserts);
    std::apply (resetEach, stereoImage);
}

template <typename Effects>
void FxRack::run (Effects& effects, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                  const FxSettings& fx, double bpm)
{
    // Most blocks run with every effect off: then not even the per-effect calls.
    if (! std::apply ([&fx] (const auto&... effect) { return (effect.isOn (fx) || ...); }, effects))
        return;

    // Limited to what the buffer holds and to two channels: a request for 6 channels on a stereo
    // buffer runs on 2. Zero or negative counts leave the audio untouched.
    numChannels = juce::jmin (numChannels, buffer.getNumChannels(), 2);
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (numChannels <= 0 || numSamples <= 0 || preparedBlockSize <= 0)
        return;

    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples); // no allocation
    std::apply ([&] (auto&... effect) { (effect.process (block, fx, bpm), ...); }, effects);
}

void FxRack::processInserts (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                             const FxSettings& fx, double bpm)
{
    run (inserts, buffer, numChannels, numSamples, fx, bpm);
}

void FxRack::processStereoImage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                                 const FxSettings& fx, double bpm)
{
    run (stereoImage, buffer, numChannels, numSamples, fx, bpm);
}

void FxRack::restartModulation (const FxSettings& fx, double ppq, bool syncedOnly) noexcept
{
    // A synced effect with an unknown song position falls through to the second branch: it
    // restarts at 0, or keeps its phase when syncedOnly is set.
    auto restart = [ppq, syncedOnly] (auto& effect, bool sync, int division) {
        if (sync && std::isfinite (ppq))
            effect.setLfoPhase (syncedPhase (ppq, division));
        else if (! syncedOnly)
            effect.setLfoPhase (0.0);
    };
    restart (effect<FxChorus>(), fx.fxChorusSync, fx.fxChorusDiv);
    restart (effect<Flanger>(), fx.fxFlangerSync, fx.fxFlangerDiv);
    restart (effect<Phaser>(), fx.fxPhaserSync, fx.fxPhaserDiv);
    restart (effect<Tremolo>(), fx.fxTremSync, fx.fxTremDiv);
    if (! syncedOnly)
        effect<Doubler>().restartLfos();
}
} // namespace corvane
