#include "engine/Parameters.h"

namespace corvane
{
namespace
{
constexpr auto F = ParamKind::floating;
constexpr auto T = ParamKind::toggle;
constexpr auto C = ParamKind::choice;

const std::array<ParamSpec, numParameters> specs { {
    { "input", "Input", F, -24.0f, 24.0f, 0.1f, -24.0f, 0.0f, "dB" },
    { "output", "Output", F, -24.0f, 24.0f, 0.1f, -24.0f, 0.0f, "dB" },
    { "comp", "Comp", F, 0.0f, 100.0f, 1.0f, 0.0f, 0.0f, "" },
    { "compOn", "Comp On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "eqOn", "EQ On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "colorOn", "Color On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "revOn", "Reverb On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "dlyOn", "Delay On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "deessOn", "De-Ess On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "chorusOn", "Chorus On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "satOn", "Saturation On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "shortVerbOn", "Short Verb On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "eqConsole", "EQ Console", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "body", "Body", F, -12.0f, 12.0f, 0.1f, -12.0f, 0.0f, "dB" },
    { "mud", "Mud", F, -12.0f, 12.0f, 0.1f, -12.0f, 0.0f, "dB" },
    { "presence", "Presence", F, -12.0f, 12.0f, 0.1f, -12.0f, 0.0f, "dB" },
    { "air", "Air", F, -12.0f, 12.0f, 0.1f, -12.0f, 0.0f, "dB" },
    { "bodyFreq", "Body Freq", F, 40.0f, 400.0f, 1.0f, 140.0f, 150.0f, "Hz" },
    { "mudFreq", "Mud Freq", F, 150.0f, 1200.0f, 1.0f, 420.0f, 400.0f, "Hz" },
    { "presenceFreq", "Presence Freq", F, 1200.0f, 8000.0f, 1.0f, 3500.0f, 4500.0f, "Hz" },
    { "bodyOn", "EQ Low On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "mudOn", "EQ Low Mid On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "presenceOn", "EQ High Mid On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "airOn", "EQ High On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "" },
    { "airFreq", "Air Freq", F, 5000.0f, 20000.0f, 10.0f, 11000.0f, 12000.0f, "Hz" },
    { "deess", "De-Ess", F, 0.0f, 100.0f, 0.1f, 0.0f, 0.0f, "" },
    { "chorus", "Chorus", F, 0.0f, 100.0f, 0.1f, 0.0f, 0.0f, "" },
    { "drive", "Drive", F, 0.0f, 100.0f, 0.1f, 0.0f, 0.0f, "" },
    { "tone", "Tone", F, 0.0f, 100.0f, 0.1f, 0.0f, 50.0f, "" },
    { "shortVerb", "Short Verb", F, 0.0f, 100.0f, 0.1f, 0.0f, 0.0f, "" },
    { "revReturn", "Reverb Return", F, 0.0f, 10.0f, 0.1f, 0.0f, 0.0f, "" },
    { "revPreDelay", "Reverb Pre-Delay", F, 0.0f, 250.0f, 0.1f, 40.0f, 0.0f, "ms" },
    { "revDecay", "Reverb Decay", F, 0.2f, 10.0f, 0.01f, 2.0f, 2.3f, "s" },
    { "revType", "Reverb Type", C, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, "", ChoiceList::reverbTypes },
    { "revWidth", "Reverb Width", F, 0.0f, 200.0f, 0.1f, 0.0f, 100.0f, "%" },
    { "revSync", "Reverb Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "dlyReturn", "Delay Return", F, 0.0f, 10.0f, 0.1f, 0.0f, 0.0f, "" },
    { "dlyTime", "Delay Time", C, 0.0f, 0.0f, 1.0f, 0.0f, 3.0f, "", ChoiceList::delayDivisions },
    { "dlyFeedback", "Delay Feedback", F, 0.0f, 95.0f, 0.1f, 0.0f, 20.0f, "%" },
    { "dlyPingPong", "Delay Ping Pong", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "dlyLofi", "Delay LoFi", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "lowCut", "Low Cut", F, 20.0f, 300.0f, 1.0f, 80.0f, 20.0f, "Hz" },
    { "mix", "Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%" },
    { "highCut", "High Cut", F, 2000.0f, 20000.0f, 10.0f, 8000.0f, 20000.0f, "Hz" },
    { "fxFlangerOn", "Flanger On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "fxFlangerSync", "Flanger Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "fxFlangerRate", "Flanger Rate", F, 0.05f, 5.0f, 0.01f, 0.5f, 0.3f, "Hz" },
    { "fxFlangerDiv", "Flanger Division", C, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, "", ChoiceList::rateDivisions },
    { "fxFlangerDepth", "Flanger Depth", F, 0.0f, 100.0f, 1.0f, 0.0f, 60.0f, "%" },
    { "fxFlangerFeedback", "Flanger Feedback", F, 0.0f, 95.0f, 1.0f, 0.0f, 55.0f, "%" },
    { "fxFlangerMix", "Flanger Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, 50.0f, "%" },
    { "fxChorusOn", "FX Chorus On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "fxChorusSync", "FX Chorus Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "fxChorusRate", "FX Chorus Rate", F, 0.1f, 5.0f, 0.01f, 1.0f, 0.8f, "Hz" },
    { "fxChorusDiv", "FX Chorus Division", C, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, "", ChoiceList::rateDivisions },
    { "fxChorusDepth", "FX Chorus Depth", F, 0.0f, 100.0f, 1.0f, 0.0f, 45.0f, "%" },
    { "fxChorusDelay", "FX Chorus Delay", F, 2.0f, 30.0f, 0.1f, 2.0f, 12.0f, "ms" },
    { "fxChorusFeedback", "FX Chorus Feedback", F, 0.0f, 90.0f, 1.0f, 0.0f, 10.0f, "%" },
    { "fxChorusMix", "FX Chorus Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, 50.0f, "%" },
    { "fxPhaserOn", "Phaser On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "fxPhaserSync", "Phaser Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "fxPhaserRate", "Phaser Rate", F, 0.05f, 5.0f, 0.01f, 0.5f, 0.4f, "Hz" },
    { "fxPhaserDiv", "Phaser Division", C, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, "", ChoiceList::rateDivisions },
    { "fxPhaserDepth", "Phaser Depth", F, 0.0f, 100.0f, 1.0f, 0.0f, 80.0f, "%" },
    { "fxPhaserFeedback", "Phaser Feedback", F, 0.0f, 95.0f, 1.0f, 0.0f, 60.0f, "%" },
    { "fxPhaserFreq", "Phaser Freq", F, 200.0f, 5000.0f, 1.0f, 1000.0f, 900.0f, "Hz" },
    { "fxPhaserMix", "Phaser Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, 50.0f, "%" },
    { "fxTremOn", "Tremolo On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "fxTremSync", "Tremolo Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "fxTremRate", "Tremolo Rate", F, 0.5f, 15.0f, 0.01f, 4.0f, 5.0f, "Hz" },
    { "fxTremDiv", "Tremolo Division", C, 0.0f, 0.0f, 1.0f, 0.0f, 5.0f, "", ChoiceList::rateDivisions },
    { "fxTremDepth", "Tremolo Depth", F, 0.0f, 100.0f, 1.0f, 0.0f, 50.0f, "%" },
    { "fxTremShape", "Tremolo Shape", F, 0.0f, 100.0f, 1.0f, 0.0f, 0.0f, "%" },
    { "fxTremStereo", "Tremolo Stereo", F, 0.0f, 100.0f, 1.0f, 0.0f, 0.0f, "%" },
    { "fxWidenOn", "Widener On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "fxWidenWidth", "Widener Width", F, 0.0f, 200.0f, 1.0f, 0.0f, 150.0f, "%" },
    { "fxWidenMonoLow", "Widener Mono Low", F, 20.0f, 500.0f, 1.0f, 120.0f, 120.0f, "Hz" },
    { "fxWidenHaas", "Widener Haas", F, 0.0f, 30.0f, 0.1f, 0.0f, 0.0f, "ms" },
    { "fxDoublerOn", "Doubler On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "fxDoublerMix", "Doubler Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, 50.0f, "%" },
    { "fxDoublerSpread", "Doubler Spread", F, 0.0f, 100.0f, 1.0f, 0.0f, 50.0f, "%" },
    { "fxDoublerDetune", "Doubler Detune", F, 0.0f, 100.0f, 1.0f, 0.0f, 40.0f, "%" },
    { "fxDoublerTone", "Doubler Tone", F, 2000.0f, 20000.0f, 10.0f, 8000.0f, 12000.0f, "Hz" },
    { "fxCrushOn", "Bitcrush On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "" },
    { "fxCrushBits", "Bitcrush Bits", F, 4.0f, 16.0f, 0.1f, 4.0f, 10.0f, "bit" },
    { "fxCrushDownsample", "Bitcrush Downsample", F, 1.0f, 40.0f, 1.0f, 1.0f, 4.0f, "x" },
    { "fxCrushMix", "Bitcrush Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%" },
} };

juce::StringArray makeList (std::initializer_list<const char*> items)
{
    juce::StringArray list;
    for (auto* item : items)
        list.add (item);
    return list;
}
} // namespace

const std::array<ParamSpec, numParameters>& parameterSpecs()
{
    return specs;
}

int findParameterIndex (const juce::String& id)
{
    for (size_t i = 0; i < specs.size(); ++i)
        if (id == specs[i].id)
            return (int) i;
    return -1;
}

const juce::StringArray& rateDivisions()
{
    static const juce::StringArray list = makeList ({ "1/1", "1/2", "1/4", "1/4D", "1/4T", "1/8", "1/8D", "1/8T", "1/16", "1/16T", "1/32" });
    return list;
}

const juce::StringArray& delayDivisions()
{
    static const juce::StringArray list = makeList ({ "1/4", "1/4D", "1/4T", "1/8", "1/8D", "1/8T", "1/16", "1/16D" });
    return list;
}

const juce::StringArray& reverbTypes()
{
    static const juce::StringArray list = makeList ({ "Cave", "Hall", "Room", "Plate" });
    return list;
}

const std::array<double, 11>& rateDivisionBeats()
{
    static constexpr std::array<double, 11> beats { 4.0, 2.0, 1.0, 1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };
    return beats;
}

const std::array<double, 8>& delayDivisionBeats()
{
    static constexpr std::array<double, 8> beats { 1.0, 1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25, 0.375 };
    return beats;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& p : specs)
    {
        const juce::ParameterID pid { p.id, 1 };

        switch (p.kind)
        {
            case ParamKind::floating:
            {
                juce::NormalisableRange<float> range (p.start, p.end, p.step);
                if (p.centre > p.start)
                    range.setSkewForCentre (p.centre);
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    pid, p.name, range, p.defaultValue,
                    juce::AudioParameterFloatAttributes().withLabel (p.label)));
                break;
            }
            case ParamKind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (pid, p.name, p.defaultValue > 0.5f));
                break;
            case ParamKind::choice:
            {
                const auto& list = p.list == ChoiceList::reverbTypes     ? reverbTypes()
                                   : p.list == ChoiceList::rateDivisions ? rateDivisions()
                                                                         : delayDivisions();
                layout.add (std::make_unique<juce::AudioParameterChoice> (pid, p.name, list, (int) p.defaultValue));
                break;
            }
        }
    }

    return layout;
}
} // namespace corvane
