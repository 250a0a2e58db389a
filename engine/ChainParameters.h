/*
 * Declares the chain's parameters as a compile-time table, each row tying a string ID and a
 * display name to a range, a step, a unit and the ChainSettings field that takes the value.
 * BlockRunner walks such rows without naming a parameter and lets each row's field write the
 * loaded value into the record. Values are paired with rows by position, so the order here must
 * agree with whoever keeps the values. The IDs must hold still too: the CLAP wrapper hashes them
 * into its parameter IDs, so a renamed one no longer matches saved automation.
 */
#pragma once

#include "engine/ParameterRow.h"

namespace corvane
{
// The chain's own rows, the first group of the table (see ParameterGroups).
struct ChainParameters
{
    // The lambda is called on the spot to give the using-directive a scope, since C++ allows none
    // directly in a class. The pointer to member is a template argument, so a row whose field was
    // renamed or removed fails to build. A row aimed at the wrong existing field can still build,
    // so check the pairing by eye: ID and field are spelt alike in every row here.
    static constexpr auto parameters = [] {
        using namespace rowkinds;
        // Ranges and steps are in the parameter's own units: 0.1 on a dB row is a tenth of a
        // decibel. Switches run from 0 to 1 in steps of 1, which leaves two legal values. The two
        // rows that name a ChoiceList, revType and dlyTime, give 0 to 0 and so state no range of
        // their own. Some neighbouring EQ ranges overlap: bodyFreq reaches 400 Hz while mudFreq
        // starts at 150 Hz, so nothing may assume that the bands stay in order.
        return rowsOf (
            row ("input", "Input", F, -24.0f, 24.0f, 0.1f, -24.0f, "dB", at<&ChainSettings::input>()),
            row ("output", "Output", F, -24.0f, 24.0f, 0.1f, -24.0f, "dB", at<&ChainSettings::output>()),
            row ("comp", "Comp", F, 0.0f, 100.0f, 1.0f, 0.0f, "", at<&ChainSettings::comp>()),
            row ("compOn", "Comp On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::compOn>()),
            row ("eqOn", "EQ On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::eqOn>()),
            row ("colorOn", "Color On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::colorOn>()),
            row ("revOn", "Reverb On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::revOn>()),
            row ("dlyOn", "Delay On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::dlyOn>()),
            row ("deessOn", "De-Ess On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::deessOn>()),
            row ("chorusOn", "Chorus On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::chorusOn>()),
            row ("satOn", "Saturation On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::satOn>()),
            row ("shortVerbOn", "Short Verb On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::shortVerbOn>()),
            row ("eqConsole", "EQ Console", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::eqConsole>()),
            row ("body", "Body", F, -12.0f, 12.0f, 0.1f, -12.0f, "dB", at<&ChainSettings::body>()),
            row ("mud", "Mud", F, -12.0f, 12.0f, 0.1f, -12.0f, "dB", at<&ChainSettings::mud>()),
            row ("presence", "Presence", F, -12.0f, 12.0f, 0.1f, -12.0f, "dB", at<&ChainSettings::presence>()),
            row ("air", "Air", F, -12.0f, 12.0f, 0.1f, -12.0f, "dB", at<&ChainSettings::air>()),
            row ("bodyFreq", "Body Freq", F, 40.0f, 400.0f, 1.0f, 140.0f, "Hz", at<&ChainSettings::bodyFreq>()),
            row ("mudFreq", "Mud Freq", F, 150.0f, 1200.0f, 1.0f, 420.0f, "Hz", at<&ChainSettings::mudFreq>()),
            row ("presenceFreq", "Presence Freq", F, 1200.0f, 8000.0f, 1.0f, 3500.0f, "Hz", at<&ChainSettings::presenceFreq>()),
            row ("bodyOn", "EQ Low On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::bodyOn>()),
            row ("mudOn", "EQ Low Mid On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::mudOn>()),
            row ("presenceOn", "EQ High Mid On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::presenceOn>()),
            row ("airOn", "EQ High On", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::airOn>()),
            row ("airFreq", "Air Freq", F, 5000.0f, 20000.0f, 10.0f, 11000.0f, "Hz", at<&ChainSettings::airFreq>()),
            row ("deess", "De-Ess", F, 0.0f, 100.0f, 0.1f, 0.0f, "", at<&ChainSettings::deess>()),
            row ("chorus", "Chorus", F, 0.0f, 100.0f, 0.1f, 0.0f, "", at<&ChainSettings::chorus>()),
            row ("drive", "Drive", F, 0.0f, 100.0f, 0.1f, 0.0f, "", at<&ChainSettings::drive>()),
            row ("tone", "Tone", F, 0.0f, 100.0f, 0.1f, 0.0f, "", at<&ChainSettings::tone>()),
            row ("shortVerb", "Short Verb", F, 0.0f, 100.0f, 0.1f, 0.0f, "", at<&ChainSettings::shortVerb>()),
            row ("revReturn", "Reverb Return", F, 0.0f, 10.0f, 0.1f, 0.0f, "", at<&ChainSettings::revReturn>()),
            row ("revPreDelay", "Reverb Pre-Delay", F, 0.0f, 250.0f, 0.1f, 40.0f, "ms", at<&ChainSettings::revPreDelay>()),
            row ("revDecay", "Reverb Decay", F, 0.2f, 10.0f, 0.01f, 2.0f, "s", at<&ChainSettings::revDecay>()),
            row ("revType", "Reverb Type", C, 0.0f, 0.0f, 1.0f, 0.0f, "", at<&ChainSettings::revType>(), ChoiceList::reverbTypes),
            row ("revWidth", "Reverb Width", F, 0.0f, 200.0f, 0.1f, 0.0f, "%", at<&ChainSettings::revWidth>()),
            row ("revSync", "Reverb Sync", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::revSync>()),
            row ("dlyReturn", "Delay Return", F, 0.0f, 10.0f, 0.1f, 0.0f, "", at<&ChainSettings::dlyReturn>()),
            row ("dlyTime", "Delay Time", C, 0.0f, 0.0f, 1.0f, 0.0f, "", at<&ChainSettings::dlyTime>(), ChoiceList::delayDivisions),
            row ("dlyFeedback", "Delay Feedback", F, 0.0f, 95.0f, 0.1f, 0.0f, "%", at<&ChainSettings::dlyFeedback>()),
            row ("dlyPingPong", "Delay Ping Pong", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::dlyPingPong>()),
            row ("dlyLofi", "Delay LoFi", T, 0.0f, 1.0f, 1.0f, 0.0f, "", at<&ChainSettings::dlyLofi>()),
            row ("lowCut", "Low Cut", F, 20.0f, 300.0f, 1.0f, 80.0f, "Hz", at<&ChainSettings::lowCut>()).shownAs (ValueText::lowCut),
            row ("mix", "Mix", F, 0.0f, 100.0f, 1.0f, 0.0f, "%", at<&ChainSettings::mix>()).shownAs (ValueText::percent),
            row ("highCut", "High Cut", F, 2000.0f, 20000.0f, 10.0f, 8000.0f, "Hz", at<&ChainSettings::highCut>()).shownAs (ValueText::highCut));
    }();
};
} // namespace corvane
