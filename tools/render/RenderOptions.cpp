/*
 * Turns the argument list into a RenderOptions, or into a single error message for the first
 * mistake found. One pass over the arguments sorts them into input names, switches and options
 * with a value, and checks each value's form and range as it is read. Rules that involve several
 * options are tested after the pass, when their order no longer matters. Numbers go through
 * parseDecimal and --set lists through parseParameterAssignments. The --set values are kept as
 * text, which assignmentText joins again for the processor and the summary.
 */
#include "tools/render/RenderOptions.h"

#include "engine/Parameters.h"
#include "tools/render/NameMatch.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace corvane
{
namespace
{
// Only the ASCII digits count. A wider Unicode test would let through digits that strtod cannot
// read.
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// Accepts any spelling of a whole number: "512", "512.0" and "5.12e2" all give 512, while "1.5" is
// refused. The value is left alone on failure.
bool parseInteger (const juce::String& text, int lo, int hi, int& value)
{
    double d = 0.0;
    // The range is tested on the double, before the cast, because casting a double that does not
    // fit an int is undefined.
    if (! parseDecimal (text, d) || d != std::floor (d) || d < lo || d > hi)
        return false;
    value = (int) d;
    return true;
}

juce::String quoted (const juce::String& s) { return "'" + s + "'"; }
} // namespace

// Checks the form by hand and leaves the conversion to strtod. On its own strtod would also take
// "inf", "nan" and hexadecimal, and would ignore trailing text. The value is written only on
// success, so callers keep what they had when this returns false.
bool parseDecimal (const juce::String& text, double& value)
{
    const auto t = text.trim();
    auto p = t.getCharPointer();
    // Counts digits on both sides of the point but not those of the exponent.
    int digits = 0;

    if (*p == '+' || *p == '-')
        ++p;
    while (isDigit (*p))
    {
        ++p;
        ++digits;
    }
    // Digits may be missing on one side: ".5" and "5." both pass, with one digit counted.
    if (*p == '.')
    {
        ++p;
        while (isDigit (*p))
        {
            ++p;
            ++digits;
        }
    }
    // Refuses an empty text, a lone sign and a lone point, and also "e5", which has an exponent
    // but no number before it.
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        // An "e" must be followed by at least one digit, after an optional sign; "1e" and "1e-"
        // are refused.
        if (! isDigit (*p))
            return false;
        while (isDigit (*p))
            ++p;
    }
    // The whole text must be used up. "12dB" stops at the d and "0x10" at the x, so both are
    // refused and not read as 12 and 0.
    if (! p.isEmpty())
        return false;

    const auto v = std::strtod (t.toRawUTF8(), nullptr);
    // A well-formed number can still be too large for a double: "1e999" comes back as infinity and
    // is refused here.
    if (! std::isfinite (v))
        return false;
    value = v;
    return true;
}

// Reads "ID=VALUE,ID=VALUE" and appends to the list, so the entries of an earlier --set stay in
// front. On an error the entries before the bad one have already been added; parseRenderOptions
// then returns a failure.
bool parseParameterAssignments (const juce::String& text, std::vector<ParameterAssignment>& out, juce::String& error)
{
    for (const auto& rawToken : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto token = rawToken.trim();
        // Empty pieces are skipped, so a doubled or trailing comma, as in "a=1,,b=2,", does no
        // harm.
        if (token.isEmpty())
            continue;

        const int eq = token.indexOfChar ('=');
        // Without an equals sign the whole piece is taken as the ID. A misspelt ID is then
        // reported as unknown, and the missing value is reported only for an ID that exists.
        const auto typed = (eq < 0 ? token : token.substring (0, eq)).trim();
        juce::StringArray ids;
        // The list follows the order of parameterTable(), and the index found below refers to this
        // list.
        for (const auto& row : parameterTable())
            ids.add (row.id);
        const int index = findName (ids, typed);
        if (index < 0)
        {
            error = "--set: unknown parameter ID " + quoted (typed) + didYouMean (nearestNames (ids, typed)) + " (see --list-params)";
            return false;
        }
        // The table's spelling is stored, not the typed one, so later lookups by ID need not allow
        // for case.
        const auto id = ids[index];
        if (eq < 0)
        {
            error = "--set: " + quoted (id) + " has no value (write " + id + "=VALUE)";
            return false;
        }

        // Everything after the first equals sign is the value, so "a=1=2" gives "1=2", which is
        // refused as not a number.
        const auto valueText = token.substring (eq + 1).trim();
        double value = 0.0;
        // The number is only tested here and then dropped. Its range is not checked: a value
        // outside it is accepted and becomes a warning in applySoundOptions.
        if (! parseDecimal (valueText, value))
        {
            error = "--set: value " + quoted (valueText) + " for " + id + " is not a number";
            return false;
        }
        out.push_back ({ id, valueText });
    }
    return true;
}

// Joins the entries into the form that parseParameterAssignments reads: a=1 and b=2 give
// "a=1,b=2". An ID set twice appears twice, in the order given.
juce::String RenderOptions::assignmentText() const
{
    juce::StringArray tokens;
    for (const auto& a : assignments)
        tokens.add (a.id + "=" + a.valueText);
    return tokens.joinIntoString (",");
}

ParsedOptions parseRenderOptions (const juce::StringArray& args)
{
    ParsedOptions result;
    auto& o = result.options;

    // Hands back a copy of the result with ok false and the message set. The options in it are
    // half filled, so callers must look at ok before they use them.
    auto fail = [&result] (const juce::String& message) {
        result.ok = false;
        result.error = message;
        return result;
    };

    // These two options write into fields that have a default, so the fields alone cannot show
    // whether the user gave them. The checks after the loop need to know.
    bool maxTailGiven = false, truePeakGiven = false;

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];

        // Everything after "--" is an input, whatever it starts with: in "-- -take.wav" the name
        // is not read as an option.
        if (arg == "--")
        {
            for (++i; i < args.size(); ++i)
                o.inputs.add (args[i]);
            break;
        }

        // An empty argument does not start with a dash, so it ends up here and is refused. A lone
        // "-" is kept as an ordinary input name.
        if (! arg.startsWithChar ('-') || arg == "-")
        {
            if (arg.isEmpty())
                return fail ("empty input file name");
            o.inputs.add (arg);
            continue;
        }

        // "--name=value" and "--name value" are the same.
        juce::String name = arg, inlineValue;
        bool hasInlineValue = false;
        // Only long options are split. "-o=x.wav" stays whole and is refused as an unknown option.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            // Split at the first equals sign, so "--set=a=1" gives the name "--set" and the value
            // "a=1".
            name = arg.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // Switches take no value.
        struct Switch
        {
            const char* name;
            const char* shortName;
            // Points to the bool that the switch sets, so a new switch needs a row in the table
            // and a field, but no branch of its own.
            bool RenderOptions::*member;
        };
        static constexpr Switch switches[] = {
            { "--help", "-h", &RenderOptions::help },
            { "--version", nullptr, &RenderOptions::version },
            { "--list-presets", nullptr, &RenderOptions::listPresets },
            { "--list-params", nullptr, &RenderOptions::listParams },
            { "--quiet", "-q", &RenderOptions::quiet },
            { "--fail-on-clip", nullptr, &RenderOptions::failOnClip },
            { "--no-clobber", "-n", &RenderOptions::noClobber },
        };
        const auto* isSwitch = std::find_if (std::begin (switches), std::end (switches), [&name] (const Switch& sw) {
            // The null test must come first, because most rows have no short name and comparing
            // with a null pointer is not allowed.
            return name == sw.name || (sw.shortName != nullptr && name == sw.shortName);
        });
        if (isSwitch != std::end (switches))
        {
            // "--quiet=1" is an error and not a way to set the flag; "--quiet=0" would otherwise
            // turn it on.
            if (hasInlineValue)
                return fail (name + " takes no value");
            // Setting the same flag again changes nothing, so a repeated switch is accepted.
            o.*(isSwitch->member) = true;
            continue;
        }

        juce::String value;
        // An inline value wins, even an empty one: "--preset=" has a value, which the empty-name
        // check below then refuses. Without one, the next argument is taken whatever it looks
        // like, so "--peak-limit -3" works.
        auto takeValue = [&]() {
            if (hasInlineValue)
            {
                value = inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            // Moves the loop's own index, so the value is not read again as an input or option.
            value = args[++i];
            return true;
        };

        // Must name the same options as the branches below. A branch whose name is absent here is
        // never reached, and a name here without a branch would be accepted, with its value, and
        // do nothing.
        const bool known = name == "-o" || name == "--output" || name == "--out-dir" || name == "--preset"
                           || name == "--preset-file" || name == "--state" || name == "--set" || name == "--tempo"
                           || name == "--block" || name == "--tail" || name == "--max-tail" || name == "--peak-limit"
                           || name == "--loudness" || name == "--true-peak" || name == "--bits" || name == "--jobs"
                           || name == "--quality";
        // Tested before a value is taken, so a misspelt option at the end of the line is called
        // unknown and not told that it needs a value.
        if (! known)
            return fail ("unknown option " + quoted (name) + " (see --help)");
        if (! takeValue())
            return fail (name + " needs a value");

        if (name == "-o" || name == "--output")
        {
            if (value.isEmpty())
                return fail (name + ": empty file name");
            // "-o" and "--output" fill the same field, so one of each also counts as twice.
            // Without this check the first name would be dropped in silence.
            if (o.outputFile.isNotEmpty())
                return fail (name + " given twice");
            o.outputFile = value;
        }
        else if (name == "--out-dir")
        {
            if (value.isEmpty())
                return fail ("--out-dir: empty folder name");
            if (o.outputDir.isNotEmpty())
                return fail ("--out-dir given twice");
            o.outputDir = value;
        }
        else if (name == "--preset")
        {
            if (value.isEmpty())
                return fail ("--preset: empty preset name");
            // A repeated --preset replaces the earlier name; the same holds for --preset-file and
            // --state. Only a mix of the three is refused, after the loop.
            o.preset = value;
        }
        else if (name == "--preset-file")
        {
            if (value.isEmpty())
                return fail ("--preset-file: empty file name");
            o.presetFile = value;
        }
        else if (name == "--state")
        {
            if (value.isEmpty())
                return fail ("--state: empty file name");
            o.stateFile = value;
        }
        else if (name == "--set")
        {
            juce::String error;
            // Appends to the assignments, which is what lets --set be repeated.
            if (! parseParameterAssignments (value, o.assignments, error))
                return fail (error);
        }
        else if (name == "--tempo")
        {
            // The number is written into the options before its range is tested. That is harmless
            // here, as a failed test ends the parse and the options are not used.
            if (! parseDecimal (value, o.tempo) || o.tempo < 1.0 || o.tempo > 999.0)
                return fail ("--tempo: expected beats per minute from 1 to 999, got " + quoted (value));
        }
        else if (name == "--block")
        {
            if (! parseInteger (value, 1, 65536, o.blockSize))
                return fail ("--block: expected a whole number of samples from 1 to 65536, got " + quoted (value));
        }
        else if (name == "--tail")
        {
            // Read into a local first, so that tailSeconds is set only by a value that passed the
            // range test.
            double seconds = 0.0;
            if (! parseDecimal (value, seconds) || seconds < 0.0 || seconds > 3600.0)
                return fail ("--tail: expected seconds from 0 to 3600, got " + quoted (value));
            o.tailSeconds = seconds;
        }
        else if (name == "--max-tail")
        {
            if (! parseDecimal (value, o.maxTailSeconds) || o.maxTailSeconds < 0.0 || o.maxTailSeconds > 3600.0)
                return fail ("--max-tail: expected seconds from 0 to 3600, got " + quoted (value));
            // Set even when the value equals the default, so "--tail 2 --max-tail 30" is still
            // refused as a conflict.
            maxTailGiven = true;
        }
        else if (name == "--peak-limit")
        {
            double db = 0.0;
            if (! parseDecimal (value, db) || db < -60.0 || db > 0.0)
                return fail ("--peak-limit: expected dBFS from -60 to 0, got " + quoted (value));
            o.peakLimitDb = db;
        }
        else if (name == "--loudness")
        {
            double lufs = 0.0;
            if (! parseDecimal (value, lufs) || lufs < -70.0 || lufs > 0.0)
                return fail ("--loudness: expected LUFS from -70 to 0, got " + quoted (value));
            o.loudnessLufs = lufs;
        }
        else if (name == "--true-peak")
        {
            if (! parseDecimal (value, o.truePeakDb) || o.truePeakDb < -30.0 || o.truePeakDb > 0.0)
                return fail ("--true-peak: expected dBTP from -30 to 0, got " + quoted (value));
            truePeakGiven = true;
        }
        else if (name == "--bits")
        {
            // Compared as text, not as a number: "24" is accepted, while "24.0" and "32" are
            // refused, the last because the float format is spelt "32f".
            if (value == "16")
                o.depth = OutputDepth::int16;
            else if (value == "24")
                o.depth = OutputDepth::int24;
            else if (value == "32f")
                o.depth = OutputDepth::float32;
            else
                return fail ("--bits: expected 16, 24 or 32f, got " + quoted (value));
        }
        else if (name == "--quality")
        {
            if (! parseInteger (value, 0, 10, o.quality))
                return fail ("--quality: expected a whole number from 0 to 10, got " + quoted (value));
        }
        else if (name == "--jobs")
        {
            // Zero is refused, so it cannot be typed to ask for the automatic count; runRenderApp
            // uses the number of cores when jobs is not above 0.
            if (! parseInteger (value, 1, 256, o.jobs))
                return fail ("--jobs: expected a whole number from 1 to 256, got " + quoted (value));
        }
    }

    // Counting the non-empty names works because each of the three options refuses an empty value
    // above.
    const int sources = (o.preset.isNotEmpty() ? 1 : 0) + (o.presetFile.isNotEmpty() ? 1 : 0) + (o.stateFile.isNotEmpty() ? 1 : 0);
    if (sources > 1)
        return fail ("use only one of --preset, --preset-file and --state");
    if (o.loudnessLufs && o.peakLimitDb)
        return fail ("use either --loudness (a loudness target under a true-peak ceiling) or --peak-limit (one gain to a sample peak)");
    // Needs the flag, since truePeakDb has a value even when the option was not given. The check
    // stands after the loop so that --true-peak may come before --loudness.
    if (truePeakGiven && ! o.loudnessLufs)
        return fail ("--true-peak is the ceiling of --loudness; give --loudness LUFS too");
    if (maxTailGiven && o.tailSeconds)
        return fail ("use either --tail (a fixed tail) or --max-tail (a cap on the automatic one)");

    // Help, version and the lists need no files, so "--list-params" alone is enough. The conflict
    // checks above apply to these requests too.
    if (! o.isInfoRequest())
    {
        if (o.inputs.isEmpty())
            return fail ("no input files (see --help)");
        if (o.outputFile.isNotEmpty() && o.outputDir.isNotEmpty())
            return fail ("use either -o or --out-dir, not both");
        // Together with the check before it, this leaves exactly one of -o and --out-dir.
        // runRenderApp relies on that when it takes outputFile if set and the folder otherwise.
        if (o.outputFile.isEmpty() && o.outputDir.isEmpty())
            return fail ("no output: give -o OUTPUT or --out-dir DIR");
        // Two inputs with one -o would both write the same file. The inputs are counted after the
        // loop, so it does not matter where -o stands among them.
        if (o.outputFile.isNotEmpty() && o.inputs.size() > 1)
            return fail ("-o takes a single input; use --out-dir DIR for several");
    }

    // The only place where a parse succeeds: every earlier exit goes through fail.
    result.ok = true;
    return result;
}

juce::String renderHelpText()
{
    // The limits and defaults here are plain text, not taken from the code, so they must be
    // changed by hand with the parser: the quality range 0 to 10, for example, stands both here
    // and in the --quality branch. The pieces join into one literal, so each line carries its own
    // "\n". Text added here should stay ASCII, which juce::String expects when it is built from a
    // char pointer.
    return "Usage: corvane-render [options] INPUT... (-o OUTPUT | --out-dir DIR)\n"
           "\n"
           "Runs the Corvane vocal chain over audio files, offline. Mono stays mono, stereo\n"
           "stays stereo, and the output keeps the input's sample rate.\n"
           "\n"
           "Formats: WAV, AIFF, FLAC, Ogg Vorbis and MP3 are read by what the file holds,\n"
           "whatever its name says; the output is WAV (.wav), AIFF (.aif, .aiff), FLAC\n"
           "(.flac, lossless, 16 or 24 bits) or Ogg Vorbis (.ogg) as its extension says.\n"
           "With --out-dir, an input named with any other extension is written as NAME.wav.\n"
           "The input's tags (title, artist, comment, ...) go to WAV, FLAC and Ogg outputs.\n"
           "A file whose header claims more audio than it holds (a stream written to a\n"
           "pipe, a cut-off copy) is rendered as far as its data goes, with a warning; a\n"
           "WAV or AIFF with a damaged chunk is refused, naming the chunk, or, when only\n"
           "metadata after the audio is damaged, rendered with a warning.\n"
           "Inputs are files: a pipe or a device is refused (save the stream first).\n"
           "\n"
           "Output:\n"
           "  -o, --output FILE     write the single INPUT to FILE\n"
           "  --out-dir DIR         write each INPUT to DIR under its own file name\n"
           "  --bits 16|24|32f      output sample format (default: the input's; 8-bit input\n"
           "                        gives 16 bits, float input 32-bit float; AIFF and\n"
           "                        FLAC hold 16 or 24 bits only; Ogg has no depth)\n"
           "  --quality Q           Ogg Vorbis quality from 0 to 10 (default 6)\n"
           "  -n, --no-clobber      never replace an existing output; that file fails\n"
           "  --peak-limit DB       scale each file down by one plain gain so that its\n"
           "                        sample peak is at most DB dBFS (-60 to 0)\n"
           "  --loudness LUFS       bring each file's integrated loudness to LUFS (-70 to 0)\n"
           "                        by one gain; where that gain would take the true peak\n"
           "                        past --true-peak, a look-ahead limiter holds just those\n"
           "                        peaks. A file that would need more than +20 dB (silence,\n"
           "                        noise) keeps its level, with a warning. Not with\n"
           "                        --peak-limit\n"
           "  --true-peak DBTP      with --loudness: the written file's true-peak ceiling\n"
           "                        (4x oversampled, -30 to 0; default -1.0)\n"
           "  --fail-on-clip        exit 3 when a 16- or 24-bit output clipped (the file is\n"
           "                        still written, and a warning counts the samples)\n"
           "\n"
           "Sound:\n"
           "  --preset NAME         a factory or user preset (default: the start preset,\n"
           "                        $CORVANE_PRESET or else \"Brackwell\")\n"
           "  --preset-file FILE    a preset file (.cvp)\n"
           "  --state FILE          a saved host state block\n"
           "  --set ID=VALUE,...    set parameters after the preset, in their own units\n"
           "                        (dB, Hz, %, a choice index, 0/1 for switches); may repeat;\n"
           "                        a value outside its range is clamped, with a warning\n"
           "  --tempo BPM           tempo the chain syncs to (default 120)\n"
           "\n"
           "Rendering:\n"
           "  --block N             samples per processing block (default 512)\n"
           "  --tail SECONDS        render exactly this long after the input ends\n"
           "  --max-tail SECONDS    without --tail, the tail ends once the output stays\n"
           "                        below -90 dBFS for 100 ms, and at this cap (default 30);\n"
           "                        a warning says when the cap cuts a tail above -70 dBFS\n"
           "  --jobs N              files rendered in parallel (default: one per core, and\n"
           "                        never more than the open-file limit allows)\n"
           "  -q, --quiet           no progress, no summary and no loudness measurement;\n"
           "                        warnings and errors only\n"
           "\n"
           "Information:\n"
           "  --list-presets        preset names by category, user presets included\n"
           "  --list-params         parameter IDs with name, range, default and unit\n"
           "  -h, --help            this text\n"
           "  --version             the program's version\n"
           "\n"
           "The summary gives each file's sample peak and integrated loudness (ITU-R BS.1770,\n"
           "EBU R128) of its channels as they are: a mono file is measured as one channel and\n"
           "marked \"(mono)\", 3 dB below the reading of the same voice sent to two speakers.\n"
           "With --loudness it adds the gain, the limiter's largest gain reduction, and the\n"
           "integrated loudness, loudness range and true peak of the file as written.\n"
           "A batch reports its files in the order given and ends with \"N rendered,\n"
           "M failed, K clipped\" (and the spread of loudness and true peak with\n"
           "--loudness). Preset names and parameter IDs may be typed in any case.\n"
           "\n"
           "Examples:\n"
           "  podcast    corvane-render --preset \"Podcast Clean\" --loudness -16 --bits 16 \\\n"
           "               --out-dir mastered episode-*.wav\n"
           "  streaming  corvane-render --preset \"Radio Ready\" --loudness -14 \\\n"
           "               --true-peak -1 vocal.wav -o vocal-stream.wav\n"
           "  archive    corvane-render --preset Init --loudness -23 --true-peak -2 \\\n"
           "               --bits 24 -n --out-dir archive tapes/*.wav\n"
           "\n"
           "Exit status:\n"
           "  0  every file was rendered\n"
           "  1  some input could not be read, rendered or written (the others still are)\n"
           "  2  a command-line mistake: unknown option, bad value, unsupported output type,\n"
           "     AIFF or FLAC with --bits 32f, unknown preset, unusable preset or state\n"
           "     file, an --out-dir that is a file or cannot be created; nothing is\n"
           "     rendered\n"
           "  3  --fail-on-clip was given and some output clipped (1 when a file also failed)\n"
           "An interrupt (Ctrl+C) or any other signal that ends the program leaves no\n"
           "partial output behind; on Windows the status is then 130. A closed standard\n"
           "output is reported, the files are still rendered, and the status is 1.\n";
}
} // namespace corvane
