/*
 * Builds an upper-case copy of a string one code point at a time from fixed code ranges;
 * characters outside those ranges pass through unchanged.
 */
#include "ui/widgets/DisplayText.h"

namespace corvane
{
namespace
{
juce::juce_wchar upper (juce::juce_wchar c) noexcept
{
    const auto in = [c] (juce::juce_wchar first, juce::juce_wchar last) { return c >= first && c <= last; };
    const auto odd = (c & 1) != 0;

    if (in ('a', 'z'))
        return c - 0x20;
    if (c < 0x80)
        return c;
    if (in (0xe0, 0xfe) && c != 0xf7)
        return c - 0x20;
    if (c == 0xff)
        return 0x178;
    // Has to come before the odd-code ranges: 0x131 is odd and lies within 0x100 to 0x137, so it
    // would otherwise become 0x130, the dotted capital.
    if (c == 0x131)
        return 'I';
    if (c == 0x17f)
        return 'S';
    // Capitals sit on even codes here, so 0x101 becomes 0x100. The next test covers the runs with
    // capitals on odd codes, where 0x13a becomes 0x139.
    if ((in (0x100, 0x137) || in (0x14a, 0x177)) && odd)
        return c - 1;
    if ((in (0x139, 0x148) || in (0x179, 0x17e)) && ! odd)
        return c - 1;
    // Final sigma shares its capital with 0x3c3; the range below would turn it into 0x3a2.
    if (c == 0x3c2)
        return 0x3a3;
    if (in (0x3b1, 0x3cb))
        return c - 0x20;
    if (c == 0x3ac)
        return 0x386;
    if (in (0x3ad, 0x3af))
        return c - 0x25;
    if (c == 0x3cc)
        return 0x38c;
    if (in (0x3cd, 0x3ce))
        return c - 0x3f;
    if (in (0x430, 0x44f))
        return c - 0x20;
    if (in (0x450, 0x45f))
        return c - 0x50;
    if ((in (0x460, 0x481) || in (0x48a, 0x4bf) || in (0x4d0, 0x52f)) && odd)
        return c - 1;
    if ((in (0x1e00, 0x1e95) || in (0x1ea0, 0x1eff)) && odd)
        return c - 1;
    if (in (0xff41, 0xff5a))
        return c - 0x20;
    return c;
}
} // namespace

juce::String toDisplayUpperCase (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 4);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == 0xdf)
            result << "SS";
        else
            result << juce::String::charToString (upper (c));
    }
    return result;
}
} // namespace corvane
