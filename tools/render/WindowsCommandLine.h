#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
// What Windows command-line programs do for themselves, which shells do elsewhere or which only
// Windows needs. Written for every platform so that the tests run everywhere; the renderer calls
// them on Windows only.

// Each name with * or ? in its last part replaced by the files it matches there, in name order
// (case-insensitively on Windows, as its file system); a name that matches nothing stays as it is,
// so that its error names it.
juce::StringArray expandInputWildcards (const juce::StringArray& names, const juce::File& folder);

// The device ("NUL", "COM1", ...) a file name means on Windows, whatever its extension and
// case: "nul.wav" is the null device, not a file. Empty for any other name.
juce::String windowsReservedDeviceName (const juce::String& fileName);

// Makes the console show the UTF-8 the program writes (its output code page, for as long as the
// program runs). Output redirected to a file or a pipe stays UTF-8 bytes as before. Windows only.
void useUtf8Console();
} // namespace corvane
