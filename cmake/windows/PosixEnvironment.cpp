/*
 * Maps the POSIX calls for changing environment variables onto the wide-character Windows runtime,
 * with 0 for success and -1 for failure.
 */
#include "cmake/windows/PosixEnvironment.h"

#include "plugin/Utf8.h"

#include <cstdlib>
#include <cstring>

int setenv (const char* name, const char* value, int overwrite)
{
    const auto key = juce::String::fromUTF8 (name);
    if (overwrite == 0 && _wgetenv (key.toWideCharPointer()) != nullptr)
        return 0;

    juce::String text;
    if (! corvane::stringFromUtf8 (value, std::strlen (value), text))
        text = {};
    return _wputenv_s (key.toWideCharPointer(), text.toWideCharPointer()) == 0 ? 0 : -1;
}

int unsetenv (const char* name)
{
    // An empty value makes the runtime remove the variable.
    return _wputenv_s (juce::String::fromUTF8 (name).toWideCharPointer(), L"") == 0 ? 0 : -1;
}
