#include <juce_events/juce_events.h>

#include "tools/render/RenderApp.h"

int main (int argc, char** argv)
{
    // The processor's parameter state wants a message thread; this one is it.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return corvane::runRenderApp (args);
}
