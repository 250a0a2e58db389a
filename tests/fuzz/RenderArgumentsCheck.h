#pragma once

// corvane-render's command line as arbitrary text: one argument per line.

#include <cstring>
#include <string>

#include "plugin/Utf8.h"
#include "fuzz/FuzzChecks.h"
#include "tools/render/RenderOptions.h"

namespace corvane::fuzz
{
// One argument as the program's main reads it (up to a NUL, as argv holds it), or false when
// main refuses the bytes as not UTF-8.
inline bool argumentText (const char* bytes, size_t size, juce::String& out)
{
    const std::string argument (bytes, size);
    return stringFromUtf8 (argument.c_str(), std::strlen (argument.c_str()), out);
}

// Each line becomes one argument; false when one is not UTF-8.
inline bool splitArguments (const void* data, size_t size, juce::StringArray& args)
{
    const auto* bytes = static_cast<const char*> (data);
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i)
    {
        if (i < size && bytes[i] != '\n')
            continue;
        // A final line ending does not start another argument.
        if (i < size || i > start)
        {
            juce::String arg;
            if (! argumentText (bytes + start, i - start, arg))
                return false;
            args.add (arg);
        }
        start = i + 1;
    }
    return true;
}

// Refused options give one line naming the fault; accepted options are inside their ranges,
// and their --set text applies cleanly to a processor.
inline juce::String checkRenderArguments (FuzzTarget& target, const void* data, size_t size)
{
    juce::StringArray args;
    if (! splitArguments (data, size, args))
        return {};

    const auto parsed = parseRenderOptions (args);
    const auto& o = parsed.options;

    if (! parsed.ok)
    {
        if (parsed.error.trim().isEmpty())
            return "refused without an error text";
        if (parsed.error.containsChar ('\n'))
            return "error text runs over more than one line";
        return {};
    }

    if (! parsed.error.isEmpty())
        return "accepted with an error text";
    if (! std::isfinite (o.tempo) || o.tempo < 1.0 || o.tempo > 999.0)
        return "tempo " + juce::String (o.tempo);
    if (o.blockSize < 1 || o.blockSize > 65536)
        return "block size " + juce::String (o.blockSize);
    if (o.jobs < 0 || o.jobs > 256)
        return "jobs " + juce::String (o.jobs);
    if (o.tailSeconds && (! std::isfinite (*o.tailSeconds) || *o.tailSeconds < 0.0 || *o.tailSeconds > 3600.0))
        return "tail " + juce::String (*o.tailSeconds);
    if (! std::isfinite (o.maxTailSeconds) || o.maxTailSeconds < 0.0 || o.maxTailSeconds > 3600.0)
        return "max tail " + juce::String (o.maxTailSeconds);
    if (o.peakLimitDb && (! std::isfinite (*o.peakLimitDb) || *o.peakLimitDb < -60.0 || *o.peakLimitDb > 0.0))
        return "peak limit " + juce::String (*o.peakLimitDb);
    if (o.loudnessLufs && (! std::isfinite (*o.loudnessLufs) || *o.loudnessLufs < -70.0 || *o.loudnessLufs > 0.0))
        return "loudness " + juce::String (*o.loudnessLufs);
    if (! std::isfinite (o.truePeakDb) || o.truePeakDb < -30.0 || o.truePeakDb > 0.0)
        return "true peak " + juce::String (o.truePeakDb);
    if (o.loudnessLufs && o.peakLimitDb)
        return "--loudness accepted with --peak-limit";

    const int sources = (o.preset.isNotEmpty() ? 1 : 0) + (o.presetFile.isNotEmpty() ? 1 : 0) + (o.stateFile.isNotEmpty() ? 1 : 0);
    if (sources > 1)
        return "more than one preset source accepted";

    if (! o.isInfoRequest())
    {
        if (o.inputs.isEmpty())
            return "a render without inputs accepted";
        if (o.outputFile.isEmpty() == o.outputDir.isEmpty())
            return "a render needs exactly one of -o and --out-dir";
        if (o.outputFile.isNotEmpty() && o.inputs.size() != 1)
            return "-o accepted with several inputs";
    }

    for (const auto& a : o.assignments)
    {
        double value = 0.0;
        if (findParameterIndex (a.id) < 0 || ! parseDecimal (a.valueText, value))
            return "--set pair " + a.id + "=" + a.valueText + " accepted";
    }

    target.startFresh();
    const auto applied = CorvaneProcessor::applyParameterText (target.processor.getValueTreeState(), o.assignmentText());
    if (applied != (int) o.assignments.size())
        return "--set applied " + juce::String (applied) + " of " + juce::String ((int) o.assignments.size()) + " pairs";
    return checkInvariants (target);
}
} // namespace corvane::fuzz
