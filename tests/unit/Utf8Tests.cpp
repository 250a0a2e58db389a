/*
 * Checks a strict UTF-8 validator and the conversion to juce::String built on the same rules. One
 * table of byte sequences goes through both functions, which must agree on each of them; a second
 * test checks that the length argument, not a terminator, decides how much is read.
 */
#include <gtest/gtest.h>

#include "plugin/Utf8.h"

#include <string>

using namespace corvane;

TEST (Utf8, StrictValidation)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool valid;
    };
    using namespace std::string_literals;
    // Overlong forms are refused although their bits decode: C0 AD carries 0x2D, which fits in one
    // byte. The split literal stops the A from being read as part of the hex escape, and the s
    // suffix keeps the text after the NUL, which a plain literal would lose.
    const Case cases[] {
        { "empty", "", true },
        { "ASCII", "Brackwell 2", true },
        { "two bytes", "Caf\xc3\xa9", true },
        { "three bytes", "\xe2\x82\xac", true },
        { "four bytes", "\xf0\x9f\x8e\xa4", true },
        { "highest code point", "\xf4\x8f\xbf\xbf", true },
        { "last before surrogates", "\xed\x9f\xbf", true },
        { "first after surrogates", "\xee\x80\x80", true },
        { "overlong NUL", "x\xc0\x80y", false },
        { "overlong soft hyphen", "P\xc0\xad"
                                  "AM",
          false },
        { "overlong C1", "\xc1\xbf", false },
        { "overlong three-byte NUL", "\xe0\x80\x80", false },
        { "overlong three-byte", "\xe0\x9f\xbf", false },
        { "overlong four-byte", "\xf0\x8f\xbf\xbf", false },
        { "high surrogate", "\xed\xa0\x80", false },
        { "low surrogate", "\xed\xbf\xbf", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "F5 lead", "\xf5\x80\x80\x80", false },
        { "FF byte", "a\xff", false },
        { "NUL", "a\0b"s, false },
        { "lone continuation", "\x80", false },
        { "truncated two", "abc\xc3", false },
        { "truncated three", "\xe2\x82", false },
        { "truncated four", "\xf0\x9f\x8e", false },
        { "bad continuation", "\xe2\x28\xa1", false },
        { "ASCII after lead", "\xc3(", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.what;

        // Starts non-empty so that a refused input has to clear it, not merely leave it alone.
        juce::String out ("stale");
        EXPECT_EQ (stringFromUtf8 (c.bytes.data(), c.bytes.size(), out), c.valid) << c.what;
        if (c.valid)
            EXPECT_EQ (std::string (out.toRawUTF8()), c.bytes) << c.what;
        else
            EXPECT_TRUE (out.isEmpty()) << c.what;
    }
}

TEST (Utf8, OnlyTheGivenBytesCount)
{
    // A valid prefix of a longer buffer, and a null pointer with no bytes.
    const char text[] = "ok\xc0\x80";
    // The same buffer is good for 2 bytes and bad for 4, where C0 80 comes into view.
    EXPECT_TRUE (isValidUtf8 (text, 2));
    EXPECT_FALSE (isValidUtf8 (text, 4));
    EXPECT_TRUE (isValidUtf8 (nullptr, 0));

    juce::String out;
    ASSERT_TRUE (stringFromUtf8 (text, 2, out));
    EXPECT_EQ (out, "ok");
}
