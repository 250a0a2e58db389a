#include "plugin/StartupHooks.h"

#include "plugin/Utf8.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace corvane
{
namespace
{
std::atomic<bool> parameterHookDone { false };

juce::String environmentText (const char* name)
{
#if JUCE_WINDOWS
    return juce::SystemStats::getEnvironmentVariable (name, {});
#else
    // The framework would take the bytes as UTF-8 unchecked, and an overlong form makes its
    // string code write past the buffer it sized.
    juce::String text;
    if (const char* bytes = std::getenv (name))
        stringFromUtf8 (bytes, std::strlen (bytes), text);
    return text;
#endif
}
} // namespace

juce::String startupPresetName()
{
    return environmentText ("CORVANE_PRESET");
}

juce::String startupParameterText()
{
    return environmentText ("CORVANE_SET");
}

bool startupOpensFxPage()
{
    return environmentText ("CORVANE_OPEN_FX").isNotEmpty();
}

bool claimParameterHook()
{
    return ! parameterHookDone.exchange (true);
}

void resetParameterHookForTests()
{
    parameterHookDone = false;
}
} // namespace corvane
