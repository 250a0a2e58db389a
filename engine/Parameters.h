#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

#include "engine/ChainSettings.h"

namespace corvane
{
enum class ParamKind
{
    floating,
    toggle,
    choice
};

enum class ChoiceList
{
    none,
    reverbTypes,
    rateDivisions,
    delayDivisions
};

// Where a row's value lands in the settings record: a switch as a bool (above 0.5), a choice as
// its index, anything else as it is.
struct SettingsField
{
    void (*write) (ChainSettings&, float value) noexcept;
    float (*read) (const ChainSettings&) noexcept;
};

// One row of the parameter vocabulary. IDs are permanent: sessions and presets store them.
struct ParameterInfo
{
    const char* id;
    const char* name;
    ParamKind kind;
    float start, end, step;
    float centre;       // value at half travel; <= start means linear
    float defaultValue; // for choices: the index; for toggles: 0 or 1
    const char* label;
    SettingsField field;
    ChoiceList list = ChoiceList::none;
};

// Every parameter in host order: the one list of the vocabulary.
const std::vector<ParameterInfo>& parameterTable();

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
