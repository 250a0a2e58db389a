#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
// The whole corvane-render program: arguments without the program name in, exit status
// out (0 all rendered, 1 some file failed, 2 bad command line or sound options).
// Must run on the message thread.
int runRenderApp (const juce::StringArray& args);
} // namespace corvane
