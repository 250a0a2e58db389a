#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace corvane
{
// One built-in preset: the parameters it sets, in their own units. Every parameter it does
// not list means that parameter's default.
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    std::vector<std::pair<juce::String, float>> values;
};

// The 22 built-in presets in menu order, built on first use and never changed.
const std::vector<FactoryPreset>& getFactoryPresets();
} // namespace corvane
