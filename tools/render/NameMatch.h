#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
// How the renderer finds a preset or a parameter by the name the user typed: the exact
// spelling first, then the same letters in any case.
int findName (const juce::StringArray& names, const juce::String& typed);

// The names nearest to a mistyped one (edit distance, any case), best first, at most three;
// empty when nothing is near enough to be the one meant.
juce::StringArray nearestNames (const juce::StringArray& names, const juce::String& typed);

// "; did you mean 'A'?" or "; did you mean 'A' or 'B'?"; empty without suggestions.
juce::String didYouMean (const juce::StringArray& suggestions);
} // namespace corvane
