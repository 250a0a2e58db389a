#pragma once

#include <juce_dsp/juce_dsp.h>

#include <tuple>

#include "engine/ChainSettings.h"
#include "engine/rack/Bitcrush.h"
#include "engine/rack/Doubler.h"
#include "engine/rack/Flanger.h"
#include "engine/rack/FxChorus.h"
#include "engine/rack/Phaser.h"
#include "engine/rack/Tremolo.h"
#include "engine/rack/Widener.h"

namespace corvane
{
// The optional extra effects. Each is a class with prepare, reset, isOn (settings) and
// process (block, settings, bpm) that acts only when isOn says its switch is on.
class FxRack
{
public:
    // Every effect, in the order the advanced page shows their cards.
    using Shown = std::tuple<Flanger, FxChorus, Phaser, Tremolo, Widener, Doubler, Bitcrush>;
    // The insert effects in the order they run, between the colour section and the sends.
    using Inserts = std::tuple<Bitcrush, FxChorus, Flanger, Phaser, Tremolo, Doubler>;
    // The effects that shape the stereo image of the voice with its returns, after the sends.
    using StereoImage = std::tuple<Widener>;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Every LFO back to its start, the synced ones to their phase at the song position (quarter
    // notes, NaN when unknown); with syncedOnly, only the synced ones move.
    void restartModulation (const FxSettings& fx, double ppq, bool syncedOnly) noexcept;

    // Every insert effect that is switched on, on channels 0 to numChannels-1 (at most 2).
    void processInserts (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                         const FxSettings& fx, double bpm);

    // The stereo image effects; they act only when two channels are in use.
    void processStereoImage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                             const FxSettings& fx, double bpm);

    template <typename Effect>
    Effect& effect() noexcept
    {
        if constexpr (isOneOf<Effect> (static_cast<Inserts*> (nullptr)))
            return std::get<Effect> (inserts);
        else
            return std::get<Effect> (stereoImage);
    }

private:
    template <typename Effect, typename... Effects>
    static constexpr bool isOneOf (std::tuple<Effects...>*)
    {
        return (std::is_same_v<Effect, Effects> || ...);
    }

    template <typename Effects>
    void run (Effects& effects, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, const FxSettings& fx, double bpm);

    template <typename... Effects>
    friend constexpr bool eachRunsOnce (std::tuple<Effects...>*);

    int preparedBlockSize = 0;
    Inserts inserts;
    StereoImage stereoImage;
};

// Every shown effect runs in exactly one of the two lists.
template <typename... Effects>
constexpr bool eachRunsOnce (std::tuple<Effects...>*)
{
    using Inserts = FxRack::Inserts*;
    using StereoImage = FxRack::StereoImage*;
    return ((FxRack::isOneOf<Effects> (Inserts {}) != FxRack::isOneOf<Effects> (StereoImage {})) && ...)
           && sizeof...(Effects) == std::tuple_size_v<FxRack::Inserts> + std::tuple_size_v<FxRack::StereoImage>;
}
static_assert (eachRunsOnce (static_cast<FxRack::Shown*> (nullptr)), "every effect of FxRack::Shown goes in one run list");
} // namespace corvane
