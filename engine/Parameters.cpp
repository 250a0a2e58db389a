#include "engine/Parameters.h"

#include <atomic>
#include <cmath>
#include <type_traits>

namespace corvane
{
namespace
{
constexpr auto F = ParamKind::floating;
constexpr auto T = ParamKind::toggle;
constexpr auto C = ParamKind::choice;

template <typename Value>
void assign (Value& member, float value) noexcept
{
    if constexpr (std::is_same_v<Value, bool>)
        member = value > 0.5f;
    else if constexpr (std::is_integral_v<Value>)
        member = (Value) std::lround (value);
    else
        member = value;
}

// The record that holds a member of Owner: the settings themselves or their FX part.
template <typename Owner, typename Settings>
auto& ownerIn (Settings& s) noexcept
{
    if constexpr (std::is_same_v<Owner, FxSettings>)
        return s.fx;
    else
        return s;
}

template <typename Owner, typename Value>
Owner ownerOf (Value Owner::*);

// The field of a member of ChainSettings or of its FxSettings.
template <auto member>
constexpr SettingsField at()
{
    using Owner = decltype (ownerOf (member));
    return { [] (ChainSettings& s, float value) noexcept { assign (ownerIn<Owner> (s).*member, value); },
             [] (const ChainSettings& s) noexcept { return (float) (ownerIn<Owner> (s).*member); } };
}

juce::StringArray makeList (std::initializer_list<const char*> items)
{
    juce::StringArray list;
    for (auto* item : items)
        list.add (item);
    return list;
}
} // namespace

const std::vector<ParameterInfo>& parameterTable()
{
    // Built on first use, so no other start-up code can see it half made.
    static const std::vector<ParameterInfo> rows {
        { "input", "Input", F, -24.0f, 24.0f, 0.1f, -24.0f, 0.0f, "dB", at<&ChainSettings::input>() },
        { "output", "Output", F, -24.0f, 24.0f, 0.1f, -24.0f, 0.0f, "dB", at<&ChainSettings::output>() },
        { "comp", "Comp", F, 0.0f, 100.0f, 1.0f, 0.0f, 0.0f, "", at<&ChainSettings::comp>() },
        { "compOn", "Comp On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", at<&ChainSettings::compOn>() },
        { "eqOn", "EQ On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", at<&ChainSettings::eqOn>() },
        { "colorOn", "Color On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", at<&ChainSettings::colorOn>() },
        { "revOn", "Reverb On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", at<&ChainSettings::revOn>() },
        { "dlyOn", "Delay On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", at<&ChainSettings::dlyOn>() },
        { "deessOn", "De-Ess On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", at<&ChainSettings::deessOn>() },
        { "chorusOn", "Chorus On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", at<&ChainSettings::chorusOn>() },
        { "satOn", "Saturation On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", at<&ChainSettings::satOn>() },
        { "shortVerbOn", "Short Verb On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", at<&ChainSettings::shortVerbOn>() },
        { "eqConsole", "EQ Console", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&ChainSettings::eqConsole>() },
        { "body", "Body", F, -12.0f, 12.0f, 0.1f, -12.0f, 0.0f, "dB", at<&ChainSettings::body>() },
        { "mud", "Mud", F, -12.0f, 12.0f, 0.1f, -12.0f, 0.0f, "dB", at<&ChainSettings::mud>() },
        { "presence", "Presence", F, -12.0f, 12.0f, 0.1f, -12.0f, 0.0f, "dB", at<&ChainSettings::presence>() },
        { "air", "Air", F, -12.0f, 12.0f, 0.1f, -12.0f, 0.0f, "dB", at<&ChainSettings::air>() },
        { "bodyFreq", "Body Freq", F, 40.0f, 400.0f, 1.0f, 140.0f, 150.0f, "Hz", at<&ChainSettings::bodyFreq>() },
        { "mudFreq", "Mud Freq", F, 150.0f, 1200.0f, 1.0f, 420.0f, 400.0f, "Hz", at<&ChainSettings::mudFreq>() },
        { "presenceFreq", "Presence Freq", F, 1200.0f, 8000.0f, 1.0f, 3500.0f, 4500.0f, "Hz", at<&ChainSettings::presenceFreq>() },
        { "bodyOn", "EQ Low On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", at<&ChainSettings::bodyOn>() },
        { "mudOn", "EQ Low Mid On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", at<&ChainSettings::mudOn>() },
        { "presenceOn", "EQ High Mid On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", at<&ChainSettings::presenceOn>() },
        { "airOn", "EQ High On", T, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", at<&ChainSettings::airOn>() },
        { "airFreq", "Air Freq", F, 5000.0f, 20000.0f, 10.0f, 11000.0f, 12000.0f, "Hz", at<&ChainSettings::airFreq>() },
        { "deess", "De-Ess", F, 0.0f, 100.0f, 0.1f, 0.0f, 0.0f, "", at<&ChainSettings::deess>() },
        { "chorus", "Chorus", F, 0.0f, 100.0f, 0.1f, 0.0f, 0.0f, "", at<&ChainSettings::chorus>() },
        { "drive", "Drive", F, 0.0f, 100.0f, 0.1f, 0.0f, 0.0f, "", at<&ChainSettings::drive>() },
        { "tone", "Tone", F, 0.0f, 100.0f, 0.1f, 0.0f, 50.0f, "", at<&ChainSettings::tone>() },
        { "shortVerb", "Short Verb", F, 0.0f, 100.0f, 0.1f, 0.0f, 0.0f, "", at<&ChainSettings::shortVerb>() },
        { "revReturn", "Reverb Return", F, 0.0f, 10.0f, 0.1f, 0.0f, 0.0f, "", at<&ChainSettings::revReturn>() },
        { "revPreDelay", "Reverb Pre-Delay", F, 0.0f, 250.0f, 0.1f, 40.0f, 0.0f, "ms", at<&ChainSettings::revPreDelay>() },
        { "revDecay", "Reverb Decay", F, 0.2f, 10.0f, 0.01f, 2.0f, 2.3f, "s", at<&ChainSettings::revDecay>() },
        { "revType", "Reverb Type", C, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, "", at<&ChainSettings::revType>(), ChoiceList::reverbTypes },
        { "revWidth", "Reverb Width", F, 0.0f, 200.0f, 0.1f, 0.0f, 100.0f, "%", at<&ChainSettings::revWidth>() },
        { "revSync", "Reverb Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&ChainSettings::revSync>() },
        { "dlyReturn", "Delay Return", F, 0.0f, 10.0f, 0.1f, 0.0f, 0.0f, "", at<&ChainSettings::dlyReturn>() },
        { "dlyTime", "Delay Time", C, 0.0f, 0.0f, 1.0f, 0.0f, 3.0f, "", at<&ChainSettings::dlyTime>(), ChoiceList::delayDivisions },
        { "dlyFeedback", "Delay Feedback", F, 0.0f, 95.0f, 0.1f, 0.0f, 20.0f, "%", at<&ChainSettings::dlyFeedback>() },
        { "dlyPingPong", "Delay Ping Pong", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&ChainSettings::dlyPingPong>() },
        { "dlyLofi", "Delay LoFi", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&ChainSettings::dlyLofi>() },
        { "lowCut", "Low Cut", F, 20.0f, 300.0f, 1.0f, 80.0f, 20.0f, "Hz", at<&ChainSettings::lowCut>() },
        { "mix", "Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%", at<&ChainSettings::mix>() },
        { "highCut", "High Cut", F, 2000.0f, 20000.0f, 10.0f, 8000.0f, 20000.0f, "Hz", at<&ChainSettings::highCut>() },
        { "fxFlangerOn", "Flanger On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&FxSettings::fxFlangerOn>() },
        { "fxFlangerSync", "Flanger Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&FxSettings::fxFlangerSync>() },
        { "fxFlangerRate", "Flanger Rate", F, 0.05f, 5.0f, 0.01f, 0.5f, 0.3f, "Hz", at<&FxSettings::fxFlangerRate>() },
        { "fxFlangerDiv", "Flanger Division", C, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, "", at<&FxSettings::fxFlangerDiv>(), ChoiceList::rateDivisions },
        { "fxFlangerDepth", "Flanger Depth", F, 0.0f, 100.0f, 1.0f, 0.0f, 60.0f, "%", at<&FxSettings::fxFlangerDepth>() },
        { "fxFlangerFeedback", "Flanger Feedback", F, 0.0f, 95.0f, 1.0f, 0.0f, 55.0f, "%", at<&FxSettings::fxFlangerFeedback>() },
        { "fxFlangerMix", "Flanger Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, 50.0f, "%", at<&FxSettings::fxFlangerMix>() },
        { "fxChorusOn", "FX Chorus On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&FxSettings::fxChorusOn>() },
        { "fxChorusSync", "FX Chorus Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&FxSettings::fxChorusSync>() },
        { "fxChorusRate", "FX Chorus Rate", F, 0.1f, 5.0f, 0.01f, 1.0f, 0.8f, "Hz", at<&FxSettings::fxChorusRate>() },
        { "fxChorusDiv", "FX Chorus Division", C, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, "", at<&FxSettings::fxChorusDiv>(), ChoiceList::rateDivisions },
        { "fxChorusDepth", "FX Chorus Depth", F, 0.0f, 100.0f, 1.0f, 0.0f, 45.0f, "%", at<&FxSettings::fxChorusDepth>() },
        { "fxChorusDelay", "FX Chorus Delay", F, 2.0f, 30.0f, 0.1f, 2.0f, 12.0f, "ms", at<&FxSettings::fxChorusDelay>() },
        { "fxChorusFeedback", "FX Chorus Feedback", F, 0.0f, 90.0f, 1.0f, 0.0f, 10.0f, "%", at<&FxSettings::fxChorusFeedback>() },
        { "fxChorusMix", "FX Chorus Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, 50.0f, "%", at<&FxSettings::fxChorusMix>() },
        { "fxPhaserOn", "Phaser On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&FxSettings::fxPhaserOn>() },
        { "fxPhaserSync", "Phaser Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&FxSettings::fxPhaserSync>() },
        { "fxPhaserRate", "Phaser Rate", F, 0.05f, 5.0f, 0.01f, 0.5f, 0.4f, "Hz", at<&FxSettings::fxPhaserRate>() },
        { "fxPhaserDiv", "Phaser Division", C, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, "", at<&FxSettings::fxPhaserDiv>(), ChoiceList::rateDivisions },
        { "fxPhaserDepth", "Phaser Depth", F, 0.0f, 100.0f, 1.0f, 0.0f, 80.0f, "%", at<&FxSettings::fxPhaserDepth>() },
        { "fxPhaserFeedback", "Phaser Feedback", F, 0.0f, 95.0f, 1.0f, 0.0f, 60.0f, "%", at<&FxSettings::fxPhaserFeedback>() },
        { "fxPhaserFreq", "Phaser Freq", F, 200.0f, 5000.0f, 1.0f, 1000.0f, 900.0f, "Hz", at<&FxSettings::fxPhaserFreq>() },
        { "fxPhaserMix", "Phaser Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, 50.0f, "%", at<&FxSettings::fxPhaserMix>() },
        { "fxTremOn", "Tremolo On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&FxSettings::fxTremOn>() },
        { "fxTremSync", "Tremolo Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&FxSettings::fxTremSync>() },
        { "fxTremRate", "Tremolo Rate", F, 0.5f, 15.0f, 0.01f, 4.0f, 5.0f, "Hz", at<&FxSettings::fxTremRate>() },
        { "fxTremDiv", "Tremolo Division", C, 0.0f, 0.0f, 1.0f, 0.0f, 5.0f, "", at<&FxSettings::fxTremDiv>(), ChoiceList::rateDivisions },
        { "fxTremDepth", "Tremolo Depth", F, 0.0f, 100.0f, 1.0f, 0.0f, 50.0f, "%", at<&FxSettings::fxTremDepth>() },
        { "fxTremShape", "Tremolo Shape", F, 0.0f, 100.0f, 1.0f, 0.0f, 0.0f, "%", at<&FxSettings::fxTremShape>() },
        { "fxTremStereo", "Tremolo Stereo", F, 0.0f, 100.0f, 1.0f, 0.0f, 0.0f, "%", at<&FxSettings::fxTremStereo>() },
        { "fxWidenOn", "Widener On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&FxSettings::fxWidenOn>() },
        { "fxWidenWidth", "Widener Width", F, 0.0f, 200.0f, 1.0f, 0.0f, 150.0f, "%", at<&FxSettings::fxWidenWidth>() },
        { "fxWidenMonoLow", "Widener Mono Low", F, 20.0f, 500.0f, 1.0f, 120.0f, 120.0f, "Hz", at<&FxSettings::fxWidenMonoLow>() },
        { "fxWidenHaas", "Widener Haas", F, 0.0f, 30.0f, 0.1f, 0.0f, 0.0f, "ms", at<&FxSettings::fxWidenHaas>() },
        { "fxDoublerOn", "Doubler On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&FxSettings::fxDoublerOn>() },
        { "fxDoublerMix", "Doubler Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, 50.0f, "%", at<&FxSettings::fxDoublerMix>() },
        { "fxDoublerSpread", "Doubler Spread", F, 0.0f, 100.0f, 1.0f, 0.0f, 50.0f, "%", at<&FxSettings::fxDoublerSpread>() },
        { "fxDoublerDetune", "Doubler Detune", F, 0.0f, 100.0f, 1.0f, 0.0f, 40.0f, "%", at<&FxSettings::fxDoublerDetune>() },
        { "fxDoublerTone", "Doubler Tone", F, 2000.0f, 20000.0f, 10.0f, 8000.0f, 12000.0f, "Hz", at<&FxSettings::fxDoublerTone>() },
        { "fxCrushOn", "Bitcrush On", T, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", at<&FxSettings::fxCrushOn>() },
        { "fxCrushBits", "Bitcrush Bits", F, 4.0f, 16.0f, 0.1f, 4.0f, 10.0f, "bit", at<&FxSettings::fxCrushBits>() },
        { "fxCrushDownsample", "Bitcrush Downsample", F, 1.0f, 40.0f, 1.0f, 1.0f, 4.0f, "x", at<&FxSettings::fxCrushDownsample>() },
        { "fxCrushMix", "Bitcrush Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%", at<&FxSettings::fxCrushMix>() },
    };
    return rows;
}

int findParameterIndex (const juce::String& id)
{
    const auto& rows = parameterTable();
    for (size_t i = 0; i < rows.size(); ++i)
        if (id == rows[i].id)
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

const juce::StringArray& choiceNames (ChoiceList list)
{
    static const juce::StringArray none;
    switch (list)
    {
        case ChoiceList::reverbTypes: return reverbTypes();
        case ChoiceList::rateDivisions: return rateDivisions();
        case ChoiceList::delayDivisions: return delayDivisions();
        case ChoiceList::none: break;
    }
    return none;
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

namespace
{
// A switch that holds only 0 or 1, whatever a host writes: the framework's keeps the raw
// number, so a host reads back 0.905 where the state says 1, and a restore of that 1 changes
// nothing and leaves the host's scrambled value standing. The framework's own value stays
// unused; get() is not for this class (it reads that value).
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    SwitchParameter (const juce::ParameterID& id, const juce::String& displayName, bool on)
        : juce::AudioParameterBool (id, displayName, on), state (on ? 1.0f : 0.0f)
    {
    }

private:
    float getValue() const override { return state.load (std::memory_order_relaxed); }
    void setValue (float newValue) override { state.store (newValue >= 0.5f ? 1.0f : 0.0f, std::memory_order_relaxed); }

    std::atomic<float> state;
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& p : parameterTable())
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
                layout.add (std::make_unique<SwitchParameter> (pid, p.name, p.defaultValue > 0.5f));
                break;
            case ParamKind::choice:
            {
                layout.add (std::make_unique<juce::AudioParameterChoice> (pid, p.name, choiceNames (p.list), (int) p.defaultValue));
                break;
            }
        }
    }

    return layout;
}
} // namespace corvane
