#include <gtest/gtest.h>

#include "ProcessorHelpers.h"
#include "plugin/StartupHooks.h"

#include <cstdlib>
#include <string>

using namespace corvane;

namespace
{
// Sets the three hooks to one value for a scope; the test main starts with them unset.
struct ScopedHooks
{
    explicit ScopedHooks (const std::string& value)
    {
        for (const char* name : names)
            setenv (name, value.c_str(), 1);
    }
    ~ScopedHooks()
    {
        for (const char* name : names)
            unsetenv (name);
    }
    static constexpr const char* names[] { "CORVANE_PRESET", "CORVANE_SET", "CORVANE_OPEN_FX" };
};

// The value that made the framework write past its buffer: its length count stops at the
// overlong NUL while its copy does not.
const std::string overlongNul = "x\xc0\x80" + std::string (240, 'A');
} // namespace

TEST (StartupHooks, MalformedValuesCountAsUnset)
{
    struct Case
    {
        std::string value;
        const char* decoded;
    };
    const Case cases[] {
        { "Radio Ready", "Radio Ready" },
        { "Caf\xc3\xa9", "Caf\xc3\xa9" },
        { "", "" },
        { overlongNul, "" },
        { "Init\xc0\xad", "" },
        { "\xed\xa0\x80", "" },
        { "\xf4\x90\x80\x80", "" },
        { "Radio\xe2\x82", "" },
    };
    for (const auto& c : cases)
    {
        ScopedHooks hooks (c.value);
        const auto expected = juce::String::fromUTF8 (c.decoded);
        EXPECT_EQ (startupPresetName(), expected) << c.value;
        EXPECT_EQ (startupParameterText(), expected) << c.value;
        EXPECT_EQ (startupOpensFxPage(), expected.isNotEmpty()) << c.value;
    }
}

TEST (StartupHooks, ProcessorIgnoresMalformedHooks)
{
    {
        ScopedHooks hooks (overlongNul);
        CorvaneProcessor p;
        EXPECT_EQ (p.getPresetManager().getCurrentPresetName(), "Brackwell");
    }

    resetParameterHookForTests();
    CorvaneProcessor p;
    const auto before = test::snapshot (p);
    setenv ("CORVANE_SET", ("drive=40,input=3," + overlongNul).c_str(), 1);
    p.runParameterHookOnce();
    unsetenv ("CORVANE_SET");
    EXPECT_EQ (test::snapshot (p), before);
}
