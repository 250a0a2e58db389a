#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
// The whole corvane-render program: arguments without the program name in, exit status
// out (see ExitStatus).
// Must run on the message thread.
int runRenderApp (const juce::StringArray& args);
} // namespace corvane
