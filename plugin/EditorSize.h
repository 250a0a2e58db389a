#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <memory>

namespace corvane
{
// The editor window's size as the processor keeps it: the editor reopens at it, and it travels
// in the host state (and so in the standalone program's settings). The editor sets it on the
// message thread; hosts may save the state from any thread.
class EditorSize
{
public:
    static constexpr int canvasWidth = 1200, canvasHeight = 640;
    // 75 % to 200 % of the canvas: the sizes a user can pick or drag to.
    static constexpr int minimumWidth = 900, minimumHeight = 480;
    static constexpr int maximumWidth = 2400, maximumHeight = 1280;
    static constexpr std::array<int, 5> zoomPercents { 75, 100, 125, 150, 200 };

    // The size a window of w x h is kept as: each side within the limits.
    static juce::Point<int> limited (int w, int h) noexcept;

    juce::Point<int> get() const noexcept;
    void set (int w, int h) noexcept;

    // <EDITOR width=".." height=".."/>
    std::unique_ptr<juce::XmlElement> createXml() const;
    // Takes the size from a stored child; a missing child or one without two whole numbers
    // leaves the size as it is.
    void restore (const juce::XmlElement* child) noexcept;

private:
    static constexpr juce::uint32 pack (int w, int h) noexcept { return ((juce::uint32) w << 16) | (juce::uint32) h; }
    std::atomic<juce::uint32> packed { pack (canvasWidth, canvasHeight) };
};
} // namespace corvane
