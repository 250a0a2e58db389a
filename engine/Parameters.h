#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <tuple>
#include <type_traits>

#include "engine/ChainParameters.h"
#include "engine/ChainSettings.h"
#include "engine/FxRack.h"
#include "engine/ParameterRow.h"

namespace corvane
{
// The groups of rows in host order: the chain's, then each rack effect's. Sessions, presets and
// host automation keep rows by index, so a new group goes at the end, whether a new effect's or
// further rows of the chain's.
using ParameterGroups = std::tuple<ChainParameters, Flanger, FxChorus, Phaser, Tremolo, Widener, Doubler, Bitcrush>;

namespace detail
{
template <typename... Groups>
constexpr auto tableOf (std::tuple<Groups...>*)
{
    return concatenate (Groups::parameters...);
}

template <typename Effect, typename... Groups>
constexpr int groupsOf (std::tuple<Groups...>*)
{
    return (0 + ... + (std::is_same_v<Effect, Groups> ? 1 : 0));
}

template <typename... Effects>
constexpr bool eachHasOneGroup (std::tuple<Effects...>*)
{
    return ((groupsOf<Effects> (static_cast<ParameterGroups*> (nullptr)) == 1) && ...);
}
} // namespace detail

static_assert (detail::eachHasOneGroup (static_cast<FxRack::Shown*> (nullptr)), "each rack effect's rows are one group of ParameterGroups");

// Every parameter in host order.
inline constexpr auto parameterRows = detail::tableOf (static_cast<ParameterGroups*> (nullptr));
constexpr size_t numParameters = parameterRows.size();

inline const std::array<ParameterInfo, numParameters>& parameterTable() noexcept { return parameterRows; }

// Index of the row with this ID, or -1.
int findParameterIndex (const juce::String& id);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The names of a choice list, index-aligned with the values.
const juce::StringArray& choiceNames (ChoiceList list);

const juce::StringArray& rateDivisions();
const juce::StringArray& delayDivisions();
const juce::StringArray& reverbTypes();

// Length of each division in quarter-note beats, index-aligned with the lists above.
const std::array<double, 11>& rateDivisionBeats();
const std::array<double, 8>& delayDivisionBeats();
} // namespace corvane
