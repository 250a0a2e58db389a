// corvane-voice: writes a short synthetic vocal phrase to a WAV or AIFF file.
#include <juce_events/juce_events.h>

#include "tools/render/AudioFileIO.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/VoiceSynth.h"

#include <cstdio>

namespace
{
// Returns the exit status for main() to pass on: 0 when problem is null because help was asked
// for, 2 for a mistake. The usage line goes to standard error in both cases.
int usage (const char* problem)
{
    if (problem != nullptr)
        std::fprintf (stderr, "corvane-voice: error: %s\n", problem);
    std::fprintf (stderr, "Usage: corvane-voice OUTPUT.wav [--seconds S] [--rate HZ] [--stereo] [--bits 16|24|32f]\n");
    return problem != nullptr ? 2 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::String output;
    double seconds = 4.0, rate = 48000.0;
    int channels = 1, bits = 24;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg = juce::String::fromUTF8 (argv[i]);
        // An option that needs a value but comes last matches none of its branches. A final
        // "--seconds" therefore reaches the test for a leading '-' and is reported as an
        // unexpected argument.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h")
            return usage (nullptr);
        if (arg == "--stereo")
            channels = 2;
        else if (arg == "--seconds" && hasValue)
        {
            // Zero is excluded and 600 is allowed. The ++i steps over the value so that it is not
            // taken for the output name.
            if (! corvane::parseDecimal (juce::String::fromUTF8 (argv[++i]), seconds) || seconds <= 0.0 || seconds > 600.0)
                return usage ("--seconds: expected 0 to 600");
        }
        else if (arg == "--rate" && hasValue)
        {
            if (! corvane::parseDecimal (juce::String::fromUTF8 (argv[++i]), rate) || rate < 8000.0 || rate > 384000.0)
                return usage ("--rate: expected 8000 to 384000");
        }
        else if (arg == "--bits" && hasValue)
        {
            const juce::String v = juce::String::fromUTF8 (argv[++i]);
            // 0 marks a value that is not recognised; plain "32" is one, as only "32f" selects 32
            // bits.
            bits = v == "16" ? 16 : v == "24" ? 24
                                : v == "32f"  ? 32
                                              : 0;
            if (bits == 0)
                return usage ("--bits: expected 16, 24 or 32f");
        }
        else if (arg.startsWithChar ('-') || output.isNotEmpty())
            return usage (("unexpected argument " + arg).toRawUTF8());
        else
            output = arg;
    }
    if (output.isEmpty())
        return usage ("no output file");

    // A relative name is resolved against the current folder, and an absolute path is used as it
    // is.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (output);
    const auto audio = corvane::VoiceSynth::generate (rate, seconds, channels);
    juce::String error;
    // A failed write exits with 1, which keeps it apart from the 2 that usage() returns for
    // command-line mistakes.
    if (! corvane::writeAudioFile (file, audio, rate, bits, error))
    {
        std::fprintf (stderr, "corvane-voice: error: %s\n", error.toRawUTF8());
        return 1;
    }
    std::printf ("corvane-voice: wrote %s (%.2f s, %d Hz, %s)\n", file.getFullPathName().toRawUTF8(), seconds, (int) rate, channels == 1 ? "mono" : "stereo");
    return 0;
}
