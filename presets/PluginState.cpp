#include "presets/PluginState.h"

#include "plugin/Utf8.h"
#include "presets/SafeFiles.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace corvane
{
namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!" read little-endian

// A state tree is two levels deep; anything far deeper is not ours.
constexpr int maxElementDepth = 32;

const char* skipPast (const char* p, const char* terminator)
{
    const auto* found = std::strstr (p, terminator);
    return found == nullptr ? nullptr : found + std::strlen (terminator);
}

// A cheap scan ahead of the recursive parser: element depth (every "</" closes one level, as
// in the framework's parser), no DTDs, no processing instructions inside elements.
bool isWithinXmlLimits (const juce::String& text)
{
    const char* p = text.toRawUTF8();
    int depth = 0;

    // Inside an element, the framework's parser loops for ever on a processing instruction
    // followed by text; stored state has none after its declaration.
    const char* root = p;
    while ((root = std::strchr (root, '<')) != nullptr && (root[1] == '?' || root[1] == '!'))
        ++root;
    if (root != nullptr && std::strstr (root, "<?") != nullptr)
        return false;

    while (p != nullptr && *p != 0)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        const char* next = p + 1;

        if (std::strncmp (next, "!--", 3) == 0)
        {
            p = skipPast (next + 3, "-->");
            continue;
        }
        if (std::strncmp (next, "![CDATA[", 8) == 0)
        {
            p = skipPast (next + 8, "]]>");
            continue;
        }
        if (*next == '!')
            return false;
        if (*next == '?')
        {
            p = skipPast (next + 1, "?>");
            continue;
        }
        if (*next == '/')
        {
            depth = juce::jmax (0, depth - 1);
            p = next + 1;
            continue;
        }

        if (++depth > maxElementDepth)
            return false;

        char quote = 0;
        for (p = next; *p != 0; ++p)
        {
            if (quote != 0)
            {
                if (*p == quote)
                    quote = 0;
            }
            else if (*p == '"' || *p == '\'')
            {
                quote = *p;
            }
            else if (*p == '>')
            {
                if (p[-1] == '/')
                    depth = juce::jmax (0, depth - 1);
                ++p;
                break;
            }
        }
    }

    return true;
}

// A repeated XML attribute reaches the tree as two properties of one name, read back as the
// first but saved as the last; keep only the first.
void removeRepeatedProperties (juce::ValueTree tree)
{
    std::set<juce::Identifier> seen;
    std::vector<std::pair<juce::Identifier, juce::var>> firsts;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (seen.insert (name).second)
            firsts.emplace_back (name, tree.getProperty (name));
    }

    if ((int) firsts.size() != tree.getNumProperties())
    {
        tree.removeAllProperties (nullptr);
        for (const auto& [name, value] : firsts)
            tree.setProperty (name, value, nullptr);
    }

    for (auto child : tree)
        removeRepeatedProperties (child);
}

// Value trees have no text nodes.
void removeTextElements (juce::XmlElement& xml)
{
    xml.deleteAllTextElements();
    for (auto* child : xml.getChildIterator())
        removeTextElements (*child);
}

// Strict, locale-free form check. The lengths are bounded because the framework's number
// reader misreads very long mantissas and exponents instead of overflowing.
bool isDecimalNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.length() > 64)
        return false;

    auto p = trimmed.getCharPointer();
    auto digits = [&p] (int* valueOut) {
        int n = 0, value = 0;
        while (p.isDigit())
        {
            value = juce::jmin (100000, value * 10 + (int) (*p - '0'));
            ++p;
            ++n;
        }
        if (valueOut != nullptr)
            *valueOut = value;
        return n;
    };

    if (*p == '+' || *p == '-')
        ++p;
    int mantissa = digits (nullptr);
    if (*p == '.')
    {
        ++p;
        mantissa += digits (nullptr);
    }
    if (mantissa == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        int exponent = 0;
        if (digits (&exponent) == 0 || exponent > 300)
            return false;
    }
    return p.isEmpty();
}
} // namespace

void writePluginState (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destData,
                       const juce::XmlElement* extraChild, const juce::XmlElement* editorChild)
{
    // copyState flushes the parameter values into the tree and copies it under the tree's lock.
    if (auto xml = state.copyState().createXml())
    {
        if (extraChild != nullptr)
            xml->addChildElement (new juce::XmlElement (*extraChild));
        if (editorChild != nullptr)
            xml->addChildElement (new juce::XmlElement (*editorChild));
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
    }
}

bool readPluginState (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes,
                      std::unique_ptr<juce::XmlElement>* compareChild, std::unique_ptr<juce::XmlElement>* editorChild)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return false;

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return false;

    // The same cap as preset files: parsing a huge block would stall the host for many seconds.
    if ((size_t) length > maxPresetFileBytes)
        return false;

    // The framework's getXmlFromBinary, with the checks of parseStateXml.
    auto xml = parseStateXml (bytes + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
    const auto type = state.state.getType();
    if (xml == nullptr || ! xml->hasTagName (type.toString()))
        return false;

    // A root in other letter case would otherwise be saved on into preset files that the
    // exact type check then refuses.
    xml->setTagName (type);
    removeTextElements (*xml);

    const auto handOver = [&xml] (const char* tag, std::unique_ptr<juce::XmlElement>* out) {
        if (out == nullptr)
            return;
        out->reset();
        if (auto* child = xml->getChildByName (tag))
        {
            out->reset (new juce::XmlElement (*child));
            xml->removeChildElement (child, true);
        }
    };
    handOver (compareChildTag, compareChild);
    handOver (editorChildTag, editorChild);

    applyStateTree (state, juce::ValueTree::fromXml (*xml));
    return true;
}

std::unique_ptr<juce::XmlElement> parseStateXml (const char* data, size_t size)
{
    if (data == nullptr)
        return {};

    // Stored text ends at its first zero byte (a state block carries one as terminator).
    if (const auto* zero = static_cast<const char*> (std::memchr (data, 0, size)))
        size = (size_t) (zero - data);

    // A byte order mark is allowed before the text, as the framework's own writer never adds.
    if (size >= 3 && std::memcmp (data, "\xef\xbb\xbf", 3) == 0)
    {
        data += 3;
        size -= 3;
    }

    // Strictly: the framework's string code mishandles overlong forms, so an element name
    // holding one would lose bytes on every save and restore.
    juce::String text;
    if (! stringFromUtf8 (data, size, text) || ! isWithinXmlLimits (text))
        return {};

    auto xml = juce::parseXML (text);
    if (xml != nullptr)
        removeTextElements (*xml);
    return xml;
}

bool isUsableParameterValue (const juce::var& value)
{
    double number = 0.0;

    if (value.isString())
    {
        const auto text = value.toString();
        if (! isDecimalNumber (text))
            return false;
        number = text.getDoubleValue();
    }
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        number = (double) value;
    }
    else
    {
        return false;
    }

    return std::isfinite (number) && std::abs (number) <= (double) FLT_MAX;
}

void applyStateTree (juce::AudioProcessorValueTreeState& state, juce::ValueTree tree)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    removeRepeatedProperties (tree);

    // The tree state connects every child carrying a parameter "id", whatever its type.
    for (auto child : tree)
    {
        auto* raw = state.getRawParameterValue (child.getProperty (idKey).toString());
        if (raw == nullptr || ! child.hasProperty (valueKey))
            continue;

        if (! isUsableParameterValue (child.getProperty (valueKey)))
            child.setProperty (valueKey, raw->load(), nullptr);
    }

    // The tree state resets a parameter that has no child to its default; give each one a child
    // holding its current value so that it keeps it.
    std::set<juce::String> present;
    for (const auto& child : tree)
        present.insert (child.getProperty (idKey).toString());

    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || state.getParameter (ranged->getParameterID()) != ranged
            || present.count (ranged->getParameterID()) != 0)
            continue;

        juce::ValueTree child ("PARAM");
        child.setProperty (idKey, ranged->getParameterID(), nullptr);
        child.setProperty (valueKey, state.getRawParameterValue (ranged->getParameterID())->load(), nullptr);
        tree.appendChild (child, nullptr);
    }

    state.replaceState (tree);
}
} // namespace corvane
