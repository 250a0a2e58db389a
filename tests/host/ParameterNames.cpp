// Writes the parameter table's names, one a line in host order, for the VST3 host test, which
// links none of our code and so cannot read the table itself.
#include <cstdio>

#include "engine/Parameters.h"

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    juce::String text;
    for (const auto& row : corvane::parameterTable())
        text << row.name << "\n";
    return juce::File (juce::String::fromUTF8 (argv[1])).replaceWithText (text, false, false, "\n") ? 0 : 1;
}
