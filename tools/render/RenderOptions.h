#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace corvane
{
enum class OutputDepth
{
    asInput,
    int16,
    int24,
    float32
};

// One "id=value" pair of --set, already checked: the ID names a parameter and the
// value text is a plain decimal number.
struct ParameterAssignment
{
    juce::String id;
    juce::String valueText;
};

struct RenderOptions
{
    juce::StringArray inputs;
    juce::String outputFile;                      // -o
    juce::String outputDir;                       // --out-dir
    juce::String preset;                          // --preset
    juce::String presetFile;                      // --preset-file
    juce::String stateFile;                       // --state
    std::vector<ParameterAssignment> assignments; // every --set, in order
    double tempo = 120.0;
    int blockSize = 512;
    std::optional<double> tailSeconds; // unset: render until the output has gone quiet
    double maxTailSeconds = 30.0;      // cap on the automatic tail
    std::optional<double> peakLimitDb; // scale each file's output down to this sample peak
    std::optional<double> loudnessLufs; // bring each file's integrated loudness to this
    double truePeakDb = -1.0;           // with a loudness target: the ceiling of the true peak
    OutputDepth depth = OutputDepth::asInput;
    int jobs = 0; // 0: one per core
    int quality = 6; // Ogg Vorbis output, 0 to 10
    bool listPresets = false;
    bool listParams = false;
    bool quiet = false;
    bool failOnClip = false;
    bool noClobber = false;
    bool help = false;
    bool version = false;

    // True when the options ask only for information and no rendering.
    bool isInfoRequest() const noexcept { return help || version || listPresets || listParams; }

    // The assignments as one "id=value,id=value" text.
    juce::String assignmentText() const;
};

struct ParsedOptions
{
    bool ok = false;
    RenderOptions options;
    juce::String error; // one line, naming the option at fault
};

// Exit status of corvane-render.
enum ExitStatus
{
    exitOk = 0,
    exitFailed = 1, // an input could not be read, rendered or written
    exitUsage = 2,  // a command-line mistake; nothing was rendered
    exitClipped = 3,      // --fail-on-clip and some output clipped
    exitInterrupted = 130 // Windows: Ctrl+C or the console closed (elsewhere the signal ends the process)
};

// Parses the command line (without the program name). Touches no files, so any input is safe.
ParsedOptions parseRenderOptions (const juce::StringArray& args);

// Checks an "id=value,id=value" text; appends the pairs or returns an error line.
bool parseParameterAssignments (const juce::String& text, std::vector<ParameterAssignment>& out, juce::String& error);

// A plain decimal number ("-3", "0.5", "1e3"), finite; no hex, no words, no trailing text.
bool parseDecimal (const juce::String& text, double& value);

juce::String renderHelpText();
} // namespace corvane
