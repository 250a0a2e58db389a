#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

#include "engine/rack/CardDescription.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/TarnKnob.h"

namespace corvane
{
// Everything that differs between the effect cards. Parameter IDs left empty are absent.
struct CardInfo
{
    struct Knob
    {
        juce::String parameterId;
        juce::String label;
        TarnKnob::Formatter formatter;
    };

    // Values are plain parameter values: hertz, percent, a choice index, 0 or 1.
    struct QuickPreset
    {
        juce::String name;
        std::vector<std::pair<juce::String, float>> values;
    };

    juce::String title;
    juce::String onParameter;
    juce::String syncParameter;
    juce::String rateParameter;     // shown while sync is off
    juce::String divisionParameter; // shown while sync is on
    std::vector<Knob> knobs;
    CardArt art = CardArt::cutResponse;
    juce::Colour accent { palette::accent };
    std::vector<QuickPreset> quickPresets;
    bool needsTwoChannels = false; // does nothing on a mono track
};
} // namespace corvane
