#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/Utf8.h"
#include "tools/render/RenderApp.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/WindowsCommandLine.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <shellapi.h>
#endif

namespace
{
// The command line's arguments after the program's name. On Windows they are taken as UTF-16
// from the system: the C runtime's argv is in the ANSI code page, which cannot hold most names.
// A lone surrogate there becomes one in UTF-8 too, so the same check refuses it.
std::vector<std::string> commandLineArguments (int argc, char** argv)
{
    std::vector<std::string> args;
#if JUCE_WINDOWS
    juce::ignoreUnused (argc, argv);
    int count = 0;
    if (auto** wide = ::CommandLineToArgvW (::GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            args.push_back (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (wide[i])))
                                .toStdString());
        ::LocalFree (wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        args.emplace_back (argv[i]);
#endif
    return args;
}
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameter state wants a message thread; this one is it.
    juce::ScopedJuceInitialiser_GUI juceInit;
    corvane::useUtf8Console();

    juce::StringArray args;
    const auto raw = commandLineArguments (argc, argv);
    for (size_t i = 0; i < raw.size(); ++i)
    {
        juce::String arg;
        if (! corvane::stringFromUtf8 (raw[i].data(), raw[i].size(), arg))
        {
            std::fprintf (stderr, "corvane-render: error: argument %d is not valid UTF-8\n", (int) i + 1);
            return corvane::exitUsage;
        }
        args.add (arg);
    }
    return corvane::runRenderApp (args);
}
