#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
// Capitals for display, the same in every locale: ASCII, Latin-1, Latin Extended-A and
// Additional, Greek, Cyrillic and full-width Latin ("ß" becomes "SS"). The framework's own
// toUpperCase follows the C library's locale, which in a plug-in is usually "C" and leaves
// every letter outside ASCII as it is.
juce::String toDisplayUpperCase (const juce::String& text);
} // namespace corvane
