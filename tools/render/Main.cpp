#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>

#include "engine/Utf8.h"
#include "tools/render/RenderApp.h"
#include "tools/render/RenderOptions.h"

int main (int argc, char** argv)
{
    // The processor's parameter state wants a message thread; this one is it.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
    {
        juce::String arg;
        if (! corvane::stringFromUtf8 (argv[i], std::strlen (argv[i]), arg))
        {
            std::fprintf (stderr, "corvane-render: error: argument %d is not valid UTF-8\n", i);
            return corvane::exitUsage;
        }
        args.add (arg);
    }
    return corvane::runRenderApp (args);
}
