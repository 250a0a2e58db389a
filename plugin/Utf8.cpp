#include "plugin/Utf8.h"

namespace corvane
{
bool isValidUtf8 (const char* data, size_t size)
{
    if (data == nullptr)
        return size == 0;

    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    size_t i = 0;
    while (i < size)
    {
        const unsigned lead = bytes[i];
        if (lead == 0)
            return false;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The lead byte gives the length and the range the second byte must fall in; that
        // range is what excludes overlong forms, surrogates and code points past U+10FFFF.
        size_t length = 4;
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3;
        else if (lead < 0xf0 || lead > 0xf4)
            return false; // continuation bytes, C0/C1 (always overlong) and F5..FF

        const unsigned low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90
                                                                : 0x80;
        const unsigned high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f
                                                                 : 0xbf;

        if (size - i < length)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

bool stringFromUtf8 (const char* data, size_t size, juce::String& out)
{
    out = {};
    if (! isValidUtf8 (data, size))
        return false;
    if (size > 0)
        out = juce::String (juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + size));
    return true;
}
} // namespace corvane
