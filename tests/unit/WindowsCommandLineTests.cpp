/*
 * Pins down two rules for file names on the command line: which ones name a Windows device, and
 * how wildcards turn into file lists. One test walks a table of names, the other compares
 * expansions in a temporary folder with exact, ordered lists.
 */
#include "tools/render/WindowsCommandLine.h"

#include <gtest/gtest.h>

TEST (WindowsCommandLine, ReservedDeviceNames)
{
    // An empty second string means an ordinary file name. Case, an extension or a space before the
    // dot does not hide a device, while one more letter or digit, as in nuls or COM10, makes the
    // name ordinary.
    const std::pair<const char*, const char*> cases[] = {
        { "NUL", "NUL" },     { "nul.wav", "NUL" }, { "con.wav", "CON" },    { "Con.tar.wav", "CON" },
        { "NUL .wav", "NUL" }, { "aux", "AUX" },     { "prn.aiff", "PRN" },  { "COM1.wav", "COM1" },
        { "lpt9", "LPT9" },   { "conin$", "CONIN$" },
        { "nuls.wav", "" },   { "COM0.wav", "" },   { "COM10.wav", "" },   { "connect.wav", "" },
        { "take.nul", "" },   { "voice.wav", "" },  { "", "" },
    };
    for (const auto& [name, device] : cases)
        EXPECT_EQ (corvane::windowsReservedDeviceName (name), juce::String (device)) << name;
}

TEST (WindowsCommandLine, WildcardsExpandToTheMatchingFilesInNameOrder)
{
    // Only the name is made here; creating sub below also creates this folder.
    const auto folder = juce::File::createTempFile ("wildcards");
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory().wasOk());
    for (auto* name : { "take10.wav", "take2.wav", "take1.wav", "take1.aif", "notes.txt", "sub/inner.wav" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));

    const auto expand = [&] (std::initializer_list<juce::String> names) {
        return corvane::expandInputWildcards (juce::StringArray (names), folder);
    };
    using List = std::initializer_list<juce::String>;
    // Numbers compare by value, so take2 comes before take10.
    EXPECT_EQ (expand ({ "*.wav" }), juce::StringArray (List { "take1.wav", "take2.wav", "take10.wav" }));
    // A ? stands for exactly one character, which leaves take10.wav out.
    EXPECT_EQ (expand ({ "take?.*" }), juce::StringArray (List { "take1.aif", "take1.wav", "take2.wav" }));
    EXPECT_EQ (expand ({ "sub/*.wav", "notes.txt" }), juce::StringArray (List { "sub/inner.wav", "notes.txt" }));
    const auto absolute = folder.getChildFile ("take1*").getFullPathName();
    EXPECT_EQ (expand ({ absolute }),
               juce::StringArray (List { folder.getChildFile ("take1.aif").getFullPathName(),
                                    folder.getChildFile ("take1.wav").getFullPathName(),
                                    folder.getChildFile ("take10.wav").getFullPathName() }));
    // No match: the name stays, so that its error names it; a folder is no input.
    EXPECT_EQ (expand ({ "*.flac", "s*", "plain.wav" }), juce::StringArray (List { "*.flac", "s*", "plain.wav" }));
    folder.deleteRecursively();
}
