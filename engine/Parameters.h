#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <tuple>

#include "engine/ChainParameters.h"
#include "engine/ChainSettings.h"
#include "engine/FxRack.h"
#include "engine/ParameterRow.h"

namespace corvane
{
namespace detail
{
template <typename... Effects>
constexpr auto tableOf (std::tuple<Effects...>*)
{
    return concatenate (chainParameters, Effects::parameters...);
}
} // namespace detail

// Every parameter in host order: the chain's rows, then each rack effect's in the rack's shown
// order. Rows may be added at the end only (sessions, presets and host automation keep their
// place by index).
inline constexpr auto parameterRows = detail::tableOf (static_cast<FxRack::Shown*> (nullptr));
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
