#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace corvane
{
// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF, no NUL and no
// sequence cut short by the end of the data. The framework's own check lets overlong forms
// such as C0 80 through, and its string code then disagrees with itself about the length.
bool isValidUtf8 (const char* data, size_t size);

// Validates, then converts. On failure out is cleared and false returned.
bool stringFromUtf8 (const char* data, size_t size, juce::String& out);
} // namespace corvane
