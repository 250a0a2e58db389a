#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>

#include "tools/render/RenderApp.h"

int main (int argc, char** argv)
{
    // The processor's parameter state wants a message thread; this one is it.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
    {
        // The framework's UTF-8 decoder reads past the end of malformed text.
        if (! juce::CharPointer_UTF8::isValidString (argv[i], (int) std::strlen (argv[i])))
        {
            std::fprintf (stderr, "corvane-render: argument %d is not valid UTF-8\n", i);
            return 2;
        }
        args.add (juce::String::fromUTF8 (argv[i]));
    }
    return corvane::runRenderApp (args);
}
