#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// The window sizes of the "..." menu: a "Size" submenu of 75 / 100 / 125 / 150 / 200 % of the
// canvas, the current one ticked. They act on the editor that holds `page`; without one (a panel
// on its own) the items are greyed.
namespace zoommenu
{
// Item ids firstItem + index into EditorSize::zoomPercents, clear of the menu's own.
constexpr int firstItem = 900;

void addItems (juce::PopupMenu& menu, const juce::Component& page);
// True when `result` was one of these items (the size is then set).
bool handleResult (int result, juce::Component& page);
} // namespace zoommenu
} // namespace corvane
