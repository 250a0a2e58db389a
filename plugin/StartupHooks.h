#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
// The start-up hooks: environment variables that scripts and tests use to start Corvane in a
// known state. Every value goes through the strict UTF-8 check; a malformed value counts as
// unset, as does an empty one.

// "CORVANE_PRESET": the preset a new instance loads instead of the start preset.
juce::String startupPresetName();

// "CORVANE_SET": "id=value,id=value" applied once per process, when the first editor opens.
juce::String startupParameterText();

// "CORVANE_OPEN_FX": any non-empty value opens the editor on the advanced page.
bool startupOpensFxPage();

// True the first time it is called in the process (or after resetParameterHookForTests),
// false ever after: whoever gets true applies "CORVANE_SET".
bool claimParameterHook();

// Lets a test run the one-time hook again in the same process.
void resetParameterHookForTests();
} // namespace corvane
