/*
 * Expands wildcards in input names, recognises reserved device names and switches the console to
 * UTF-8. The three functions are independent and share no state.
 */
#include "tools/render/WindowsCommandLine.h"

#include <algorithm>
#include <cstdlib>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace corvane
{
juce::StringArray expandInputWildcards (const juce::StringArray& names, const juce::File& folder)
{
    juce::StringArray expanded;
    for (const auto& name : names)
    {
        const auto file = folder.getChildFile (name);
        const auto pattern = file.getFileName();
        // A wildcard in the folder part is not expanded; such a name passes through unchanged.
        if (! pattern.containsAnyOf ("*?") || file.getParentDirectory().getFullPathName().containsAnyOf ("*?"))
        {
            expanded.add (name);
            continue;
        }
        auto matches = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, pattern);
        if (matches.isEmpty())
        {
            expanded.add (name);
            continue;
        }
        // Natural order compares digit runs as numbers, so take2.wav comes before take10.wav.
        std::sort (matches.begin(), matches.end(), [] (const juce::File& a, const juce::File& b) {
            return a.getFileName().compareNatural (b.getFileName(), false) < 0;
        });
        // Named as given: a relative pattern gives relative names.
        const auto prefix = name.substring (0, name.length() - pattern.length());
        for (const auto& match : matches)
            expanded.add (prefix + match.getFileName());
    }
    return expanded;
}

juce::String windowsReservedDeviceName (const juce::String& fileName)
{
    // The name up to its first dot, less trailing spaces, is what Windows compares.
    const auto stem = fileName.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    for (auto* device : { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" })
        if (stem == device)
            return stem;
    // The length test comes first so that stem[3] exists; it also lets COM10 through as an
    // ordinary name.
    if (stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem[3] >= '1' && stem[3] <= '9')
        return stem;
    return {};
}

void useUtf8Console()
{
#if JUCE_WINDOWS
    // Static, so the captureless lambda that atexit needs can still read it at exit, and a second
    // call keeps the original code page. Zero means the query failed, as it does without a
    // console, and nothing is changed.
    static const auto previous = ::GetConsoleOutputCP();
    if (previous != 0 && previous != CP_UTF8 && ::SetConsoleOutputCP (CP_UTF8))
        std::atexit ([] { ::SetConsoleOutputCP (previous); });
#endif
}
} // namespace corvane
