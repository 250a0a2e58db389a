/*
 * Offers the editor's zoom sizes as a submenu and applies the one picked. An item's id is
 * firstItem plus its index, which handleResult subtracts again.
 */
#include "ui/pages/ZoomMenu.h"

#include "plugin/EditorSize.h"
#include "ui/pages/CorvaneEditor.h"

namespace corvane::zoommenu
{
void addItems (juce::PopupMenu& menu, const juce::Component& page)
{
    const auto* editor = page.findParentComponentOfClass<CorvaneEditor>();
    juce::PopupMenu sizes;
    for (size_t i = 0; i < EditorSize::zoomPercents.size(); ++i)
    {
        const int percent = EditorSize::zoomPercents[i];
        // The scale is a float, so it is matched within half a percent: 1.2499 gives 124.99 and
        // ticks 125.
        const bool current = editor != nullptr && std::abs (editor->getScale() * 100.0f - (float) percent) < 0.5f;
        sizes.addItem (firstItem + (int) i, juce::String (percent) + " %", editor != nullptr, current);
    }
    menu.addSeparator();
    menu.addSubMenu ("Size", sizes);
}

bool handleResult (int result, juce::Component& page)
{
    const int index = result - firstItem;
    if (index < 0 || index >= (int) EditorSize::zoomPercents.size())
        return false;
    if (auto* editor = page.findParentComponentOfClass<CorvaneEditor>())
        editor->setZoom (EditorSize::zoomPercents[(size_t) index]);
    return true;
}
} // namespace corvane::zoommenu
