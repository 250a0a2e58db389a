/*
 * Keeps the window size within its limits and moves it to and from XML. Both sides share one
 * atomic word, so a thread saving the state cannot read the width of one size with the height of
 * another.
 */
#include "plugin/EditorSize.h"

#include "presets/PluginState.h"

namespace corvane
{
juce::Point<int> EditorSize::limited (int w, int h) noexcept
{
    return { juce::jlimit (minimumWidth, maximumWidth, w), juce::jlimit (minimumHeight, maximumHeight, h) };
}

juce::Point<int> EditorSize::get() const noexcept
{
    // The width sits in the upper 16 bits: 1200 x 640 is stored as 1200 * 65536 + 640.
    const auto p = packed.load (std::memory_order_relaxed);
    return { (int) (p >> 16), (int) (p & 0xffff) };
}

void EditorSize::set (int w, int h) noexcept
{
    const auto size = limited (w, h);
    packed.store (pack (size.x, size.y), std::memory_order_relaxed);
}

std::unique_ptr<juce::XmlElement> EditorSize::createXml() const
{
    const auto size = get();
    auto xml = std::make_unique<juce::XmlElement> (editorChildTag);
    xml->setAttribute ("width", size.x);
    xml->setAttribute ("height", size.y);
    return xml;
}

void EditorSize::restore (const juce::XmlElement* child) noexcept
{
    if (child == nullptr)
        return;

    const auto whole = [child] (const char* name, int& out) {
        const auto text = child->getStringAttribute (name).trim();
        // Signs and decimals are refused, and six digits always fit an int; set() then applies the
        // limits.
        if (text.isEmpty() || text.length() > 6 || ! text.containsOnly ("0123456789"))
            return false;
        out = text.getIntValue();
        return true;
    };
    int w = 0, h = 0;
    if (whole ("width", w) && whole ("height", h))
        set (w, h);
}
} // namespace corvane
