#pragma once

// Shared set-up of the libFuzzer harnesses. Each harness defines CORVANE_FUZZ_CHECK as the
// check to run and includes this file once.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "fuzz/FuzzChecks.h"

namespace corvane::fuzz
{
inline FuzzTarget& harnessTarget()
{
    // Never destroyed: the fuzzer ends the process from its own threads.
    static auto* state = [] {
        // Preset files go to a scratch home, never the user's documents; it goes when the
        // process exits normally (make fuzz also removes the temporary folder it runs in).
        static const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getChildFile ("corvane-fuzz-home-" + juce::String (getpid()) + "-"
                                                    + juce::String (juce::Time::currentTimeMillis()));
        home.getChildFile ("Documents").createDirectory();
        std::atexit ([] { home.deleteRecursively(); });
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
        unsetenv ("CORVANE_PRESET");
        unsetenv ("CORVANE_SET");

        struct State
        {
            juce::ScopedJuceInitialiser_GUI juce;
            FuzzTarget target;
        };
        return new State();
    }();
    return state->target;
}
} // namespace corvane::fuzz

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    corvane::fuzz::harnessTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto fault = CORVANE_FUZZ_CHECK (corvane::fuzz::harnessTarget(), data, size);
    if (fault.isNotEmpty())
    {
        std::fprintf (stderr, "invariant broken: %s\n", fault.toRawUTF8());
        std::abort();
    }
    return 0;
}
