#pragma once

#include <utility>
#include <vector>

namespace corvane
{
// The picture an effect's card draws (the editor draws it; see ui/pages/CardPictures.h).
enum class CardArt
{
    echoWave,     // a scrolling wave with a feedback echo
    phaseWave,    // the same with 1.5 cycles
    tremoloWave,  // the shaped tremolo wave, a second one for stereo
    stereoWidth,  // the stereo-width triangle
    voiceDoubles, // the voice and two doubles
    staircase,    // the quantised staircase
    cutResponse   // the low-cut and high-cut response
};

enum class CardAccent
{
    cyan,
    pink
};

// An effect's card on the advanced page: its title and picture, the rows its switches and rate
// stand on (empty where it has none), its knobs (each row writes its own value text) and its
// quick presets, whose values are plain parameter values: hertz, percent, a choice index, 0 or 1.
struct CardDescription
{
    struct Knob
    {
        const char* parameterId;
        const char* label;
    };

    struct QuickPreset
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values;
    };

    const char* title;
    CardArt art;
    CardAccent accent;
    const char* onParameter = "";
    const char* syncParameter = "";
    const char* rateParameter = "";     // shown while sync is off
    const char* divisionParameter = ""; // shown while sync is on
    std::vector<Knob> knobs;
    std::vector<QuickPreset> quickPresets;
    bool needsTwoChannels = false; // does nothing on a mono track
};
} // namespace corvane
