/*
 * Checks how command lines and parameter assignments become settings, calling the parsers directly
 * without rendering anything. A command line is written as one string, split by the parse helper
 * and handed to parseRenderOptions, whose result carries an ok flag, an error text and the
 * options. Tests of good lines assert ok before they look at the options; the table of bad lines
 * checks that the error names the fault. The last test goes a level lower, to the parsers for
 * assignment lists and decimal numbers.
 */
#include <gtest/gtest.h>

#include "tools/render/RenderOptions.h"

namespace corvane
{
namespace
{
// Splits at spaces but keeps quoted text together, so "Radio Ready" is one argument. The tokens
// still carry their quotes, which unquoted takes off. Runs of spaces leave empty tokens that are
// removed, so an empty argument cannot be tested through this helper.
ParsedOptions parse (const juce::String& commandLine)
{
    juce::StringArray args;
    args.addTokens (commandLine, " ", "\"");
    for (auto& a : args)
        a = a.unquoted();
    args.removeEmptyStrings();
    return parseRenderOptions (args);
}
} // namespace

TEST (RenderOptions, ReadsEveryOptionInBothSpellings)
{
    // Values appear both after a space and after "=", short options stand among long ones, and the
    // input comes well before -o. The value -1.5 starts with a dash and must still be taken as a
    // value, not as an option.
    const auto p = parse ("a.wav --preset \"Radio Ready\" --tempo=93.5 --block 128 --tail 0.25 --bits 24 --jobs 3 "
                          "--set drive=40,revType=2 --set=mix=50 -q -o out.aiff --peak-limit -1.5 --fail-on-clip -n");
    ASSERT_TRUE (p.ok) << p.error;
    const auto& o = p.options;
    EXPECT_EQ (o.inputs, juce::StringArray ("a.wav"));
    EXPECT_EQ (o.outputFile, "out.aiff");
    EXPECT_EQ (o.preset, "Radio Ready");
    EXPECT_DOUBLE_EQ (o.tempo, 93.5);
    EXPECT_EQ (o.blockSize, 128);
    ASSERT_TRUE (o.tailSeconds.has_value());
    EXPECT_DOUBLE_EQ (*o.tailSeconds, 0.25);
    EXPECT_EQ (o.depth, OutputDepth::int24);
    EXPECT_EQ (o.jobs, 3);
    EXPECT_TRUE (o.quiet);
    EXPECT_TRUE (o.failOnClip);
    EXPECT_TRUE (o.noClobber);
    ASSERT_TRUE (o.peakLimitDb.has_value());
    EXPECT_DOUBLE_EQ (*o.peakLimitDb, -1.5);
    // A repeated --set adds to the earlier ones instead of replacing them, and the order given is
    // kept across both spellings.
    EXPECT_EQ (o.assignmentText(), "drive=40,revType=2,mix=50");

    // --max-tail needs a line of its own because it is refused together with --tail. --no-clobber
    // sets the same flag as -n above.
    const auto capped = parse ("a.wav -o b.wav --max-tail=12.5 --no-clobber");
    ASSERT_TRUE (capped.ok) << capped.error;
    EXPECT_DOUBLE_EQ (capped.options.maxTailSeconds, 12.5);
    EXPECT_TRUE (capped.options.noClobber);
}

TEST (RenderOptions, DefaultsAndInformationRequests)
{
    const auto p = parse ("x.wav --out-dir rendered");
    ASSERT_TRUE (p.ok) << p.error;
    EXPECT_DOUBLE_EQ (p.options.tempo, 120.0);
    EXPECT_EQ (p.options.blockSize, 512);
    // Not given must stay distinct from 0: --tail 0 is a valid request for no tail at all.
    EXPECT_FALSE (p.options.tailSeconds.has_value());
    EXPECT_DOUBLE_EQ (p.options.maxTailSeconds, 30.0);
    EXPECT_FALSE (p.options.peakLimitDb.has_value());
    EXPECT_FALSE (p.options.failOnClip || p.options.noClobber);
    EXPECT_EQ (p.options.depth, OutputDepth::asInput);
    // 0 stands for "not given" and cannot be confused with a user's choice, as --jobs 0 is refused
    // below.
    EXPECT_EQ (p.options.jobs, 0);

    // Listing and help need no files.
    for (auto* line : { "--help", "--version", "--list-presets", "--list-params" })
        EXPECT_TRUE (parse (line).ok) << line;

    // "--" ends the options, so a file may start with a dash.
    const auto dashed = parse ("-o out.wav -- -take.wav");
    ASSERT_TRUE (dashed.ok) << dashed.error;
    EXPECT_EQ (dashed.options.inputs, juce::StringArray ("-take.wav"));
}

TEST (RenderOptions, BadCommandLinesNameTheirFault)
{
    struct Case
    {
        const char* line;
        const char* mentions;
    };
    // Apart from the one fault it is there for, a line should be valid, or another error could
    // come first and hide it. Several values sit just past a limit, such as 3601 for --max-tail
    // and -61 for --peak-limit.
    const Case cases[] = {
        { "a.wav -o b.wav --frobnicate", "--frobnicate" },
        { "a.wav -o b.wav --tempo", "--tempo needs a value" },
        { "a.wav -o b.wav --tempo fast", "--tempo" },
        { "a.wav -o b.wav --tempo 0", "--tempo" },
        { "a.wav -o b.wav --tempo 0x40", "--tempo" },
        { "a.wav -o b.wav --block 0", "--block" },
        { "a.wav -o b.wav --block 64.5", "--block" },
        { "a.wav -o b.wav --tail -1", "--tail" },
        { "a.wav -o b.wav --tail inf", "--tail" },
        { "a.wav -o b.wav --bits 20", "--bits" },
        { "a.wav -o b.wav --max-tail -1", "--max-tail" },
        { "a.wav -o b.wav --max-tail 3601", "--max-tail" },
        { "a.wav -o b.wav --tail 1 --max-tail 2", "either --tail" },
        { "a.wav -o b.wav --peak-limit 0.5", "--peak-limit" },
        { "a.wav -o b.wav --peak-limit -61", "--peak-limit" },
        { "a.wav -o b.wav --fail-on-clip=1", "--fail-on-clip takes no value" },
        { "a.wav -o b.wav --jobs 0", "--jobs" },
        { "a.wav -o b.wav --set bogus=1", "bogus" },
        { "a.wav -o b.wav --set drive=loud", "loud" },
        { "a.wav -o b.wav --set drive=", "drive" },
        { "a.wav -o b.wav --set drive=4x", "4x" },
        { "a.wav -o b.wav --set mix", "mix" },
        { "a.wav -o b.wav --quiet=yes", "--quiet" },
        { "a.wav -o b.wav --preset Init --state s.bin", "only one of" },
        { "a.wav", "no output" },
        { "-o b.wav", "no input" },
        { "a.wav c.wav -o b.wav", "--out-dir" },
        { "a.wav -o b.wav --out-dir d", "not both" },
        { "a.wav -o b.wav -o c.wav", "twice" },
    };
    for (const auto& c : cases)
    {
        const auto p = parse (c.line);
        EXPECT_FALSE (p.ok) << c.line;
        EXPECT_TRUE (p.error.contains (c.mentions)) << c.line << " -> " << p.error;
        EXPECT_FALSE (p.error.containsChar ('\n')) << c.line;
    }
}

TEST (RenderOptions, AssignmentsFollowTheParameterHookTokenRules)
{
    std::vector<ParameterAssignment> out;
    juce::String error;
    // Spaces around names and values are dropped and the empty item between two commas is skipped,
    // leaving four assignments. Values stay as text, so the last one is "-1e1" and not -10.
    ASSERT_TRUE (parseParameterAssignments (" drive = 40 , , revType=2,input=99, mix=-1e1", out, error)) << error;
    ASSERT_EQ (out.size(), 4u);
    EXPECT_EQ (out[0].id, "drive");
    EXPECT_EQ (out[0].valueText, "40");
    EXPECT_EQ (out[3].valueText, "-1e1");

    double v = 0.0;
    for (auto* good : { "0", "-3", "+2.5", ".5", "5.", "1e-3", " 7 " })
        EXPECT_TRUE (parseDecimal (good, v)) << good;
    // These are whole-string checks: "3 4" and "1,5" begin with a number but don't end there.
    // 1e999 is well formed yet too large for a double, so it is refused and not turned into
    // infinity.
    for (auto* bad : { "", "-", ".", "e5", "1e", "nan", "inf", "1,5", "0x10", "3 4", "1e999" })
        EXPECT_FALSE (parseDecimal (bad, v)) << bad;
}
} // namespace corvane
