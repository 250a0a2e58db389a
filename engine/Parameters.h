#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

// One row of the parameter vocabulary. IDs are permanent: sessions and presets store them.
struct ParamSpec
{
    const char* id;
    const char* name;
    ParamKind kind;
    float start, end, step;
    float centre;      // value at half travel; <= start means linear
    float defaultValue; // for choices: the index; for toggles: 0 or 1
    const char* label;
    ChoiceList list = ChoiceList::none;
};

static constexpr int numParameters = 87;

// Positions in parameterSpecs(), for reading values without string look-ups.
namespace ParamIndex
{
enum : int
{
    input,
    output,
    comp,
    compOn,
    eqOn,
    colorOn,
    revOn,
    dlyOn,
    deessOn,
    chorusOn,
    satOn,
    shortVerbOn,
    eqConsole,
    body,
    mud,
    presence,
    air,
    bodyFreq,
    mudFreq,
    presenceFreq,
    bodyOn,
    mudOn,
    presenceOn,
    airOn,
    airFreq,
    deess,
    chorus,
    drive,
    tone,
    shortVerb,
    revReturn,
    revPreDelay,
    revDecay,
    revType,
    revWidth,
    revSync,
    dlyReturn,
    dlyTime,
    dlyFeedback,
    dlyPingPong,
    dlyLofi,
    lowCut,
    mix,
    highCut,
    fxFlangerOn,
    fxFlangerSync,
    fxFlangerRate,
    fxFlangerDiv,
    fxFlangerDepth,
    fxFlangerFeedback,
    fxFlangerMix,
    fxChorusOn,
    fxChorusSync,
    fxChorusRate,
    fxChorusDiv,
    fxChorusDepth,
    fxChorusDelay,
    fxChorusFeedback,
    fxChorusMix,
    fxPhaserOn,
    fxPhaserSync,
    fxPhaserRate,
    fxPhaserDiv,
    fxPhaserDepth,
    fxPhaserFeedback,
    fxPhaserFreq,
    fxPhaserMix,
    fxTremOn,
    fxTremSync,
    fxTremRate,
    fxTremDiv,
    fxTremDepth,
    fxTremShape,
    fxTremStereo,
    fxWidenOn,
    fxWidenWidth,
    fxWidenMonoLow,
    fxWidenHaas,
    fxDoublerOn,
    fxDoublerMix,
    fxDoublerSpread,
    fxDoublerDetune,
    fxDoublerTone,
    fxCrushOn,
    fxCrushBits,
    fxCrushDownsample,
    fxCrushMix,
};
}


// The 87 parameters in host order.
const std::array<ParamSpec, numParameters>& parameterSpecs();

// Index of the row with this ID, or -1.
int findParameterIndex (const juce::String& id);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

const juce::StringArray& rateDivisions();
const juce::StringArray& delayDivisions();
const juce::StringArray& reverbTypes();

// Length of each division in quarter-note beats, index-aligned with the lists above.
const std::array<double, 11>& rateDivisionBeats();
const std::array<double, 8>& delayDivisionBeats();
} // namespace corvane
