// Preset names and parameter IDs as users type them: any case, and a suggestion for a slip.

#include "render/RenderFixture.h"

#include "tools/render/NameMatch.h"

namespace corvane
{
using namespace test;

// Index 1 and index 6 differ only in case, so the lookups can tell an exact match from one that
// ignores case. A bare "Radio" must give -1: the start of a name is not a match.
TEST (NameMatch, FindsAnyCaseAndSuggestsTheNearest)
{
    const juce::StringArray presets { "Brackwell", "Radio Ready", "Warm Ballad", "Rap Upfront", "Podcast Clean", "Init", "radio ready" };
    EXPECT_EQ (findName (presets, "radio ready"), 6); // the exact spelling wins
    EXPECT_EQ (findName (presets, "RADIO READY"), 1);
    EXPECT_EQ (findName (presets, "Radio"), -1);

    struct Case
    {
        const char* typed;
        const char* message;
    };
    // The first slip is equally near both spellings, so both are offered. A name with nothing
    // close gives an empty text, which adds nothing to an error message.
    const Case cases[] = {
        { "radio redy", "; did you mean 'Radio Ready' or 'radio ready'?" },
        { "Brakwel", "; did you mean 'Brackwell'?" },
        { "podcast", "; did you mean 'Podcast Clean'?" },
        { "Int", "; did you mean 'Init'?" },
        { "Symphony Hall", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (didYouMean (nearestNames (presets, c.typed)), c.message) << c.typed;
}

TEST_F (RenderTest, PresetsAndParametersAnswerToAnyCase)
{
    const auto v = voice ("v.wav", 1, 48000.0, 24, 0.5).getFullPathName();
    const auto a = runRenderer ({ v, "-o", path ("a.wav"), "--preset", "Radio Ready", "--set", "drive=40,revType=2", "--tail", "0.2" });
    const auto b = runRenderer ({ v, "-o", path ("b.wav"), "--preset", "RADIO ready", "--set", "DRIVE=40,revtype=2", "--tail", "0.2" });
    ASSERT_EQ (a.exitCode, 0) << a.output();
    ASSERT_EQ (b.exitCode, 0) << b.output();
    // Identical bytes show that case changed neither the preset nor the parameter values.
    EXPECT_TRUE (dir.getChildFile ("a.wav").hasIdenticalContentTo (dir.getChildFile ("b.wav")));
    // Run b typed "RADIO ready" and "DRIVE", yet the report must show the names as the program
    // spells them.
    EXPECT_TRUE (b.out.contains ("sound    preset 'Radio Ready', --set drive=40,revType=2")) << b.out;

    const auto slip = runRenderer ({ v, "-o", path ("c.wav"), "--set", "drve=40" });
    // A mistyped option exits with 2, while the chunk tests expect 1 for input that can't be
    // rendered.
    EXPECT_EQ (slip.exitCode, 2);
    EXPECT_TRUE (slip.err.contains ("--set: unknown parameter ID 'drve'; did you mean 'drive'? (see --list-params)")) << slip.err;
}
} // namespace corvane
