/*
 * Turns a flat list of preset names into heading and preset rows, and lets the user filter them,
 * move through them and pick one. Typing in the field rebuilds the shared row vector through
 * setFilter, and painting, arrow keys and choosing all index into that vector, so a row number is
 * valid only until the next rebuild. A click or Return ends in choose, which calls the chosen
 * callback and dismisses the enclosing call-out box if there is one.
 */
#include "ui/pages/PresetBrowser.h"

#include "ui/widgets/Palette.h"
#include "ui/widgets/TarnLookAndFeel.h"

namespace corvane
{
PresetBrowser::PresetBrowser (juce::StringArray presetNames, std::function<juce::String (const juce::String&)> category,
                              juce::String current, std::function<void (const juce::String&)> chosen)
    : names (std::move (presetNames)), categoryOf (std::move (category)), currentName (std::move (current)), onChoose (std::move (chosen))
{
    filter.setTextToShowWhenEmpty ("Type to filter", juce::Colour (palette::dimText));
    filter.setFont (makeFont (12.0f, false));
    // These handlers capture this without a guard, which works because the field is a member and
    // cannot outlive the browser.
    filter.onTextChange = [this] { setFilter (filter.getText()); };
    filter.onReturnKey = [this] { returnKeyPressed (list.getSelectedRow()); };
    filter.onEscapeKey = [this] {
        if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    };
    // The field keeps the keyboard focus while the user types, and a key listener is asked before
    // the field handles a key itself. That is how Up and Down reach the list.
    filter.addKeyListener (this);
    addAndMakeVisible (filter);

    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setOutlineThickness (0);
    addAndMakeVisible (list);

    // The rows must be built before the size is set, because getIdealHeight counts them. Ten rows
    // give 40 + 220 = 260 pixels, while eighteen would give 436 and are held to 420.
    setFilter ({});
    setSize (width, getIdealHeight (420));
}

PresetBrowser::~PresetBrowser()
{
    filter.removeKeyListener (this);
}

// Filtering comes before the heading test, so a bank with no match leaves no heading. Names A and
// B in Bass and C without a category give the rows Bass, A, B, USER, C; if B is current, its row
// is 2.
void PresetBrowser::setFilter (const juce::String& text)
{
    const auto wanted = text.trim();
    rows.clear();
    juce::String previous;
    bool first = true;
    int currentRow = -1;
    for (const auto& name : names)
    {
        if (wanted.isNotEmpty() && ! name.containsIgnoreCase (wanted))
            continue;
        auto category = categoryOf != nullptr ? categoryOf (name) : juce::String();
        if (category.isEmpty())
            category = "USER";
        if (first || category != previous)
            rows.push_back ({ category, true, false });
        first = false;
        previous = category;
        // The size is read after a heading may have been added and before the preset is, so it is
        // the index the preset is about to get.
        if (name == currentName)
            currentRow = (int) rows.size();
        rows.push_back ({ name, false, name == currentName });
    }
    // The list must learn the new row count before a row is selected. The repaint covers a filter
    // change that leaves the count the same but alters the texts.
    list.updateContent();
    list.repaint();
    // While filtering the first match is the one Return takes; otherwise the current preset.
    const auto firstPreset = [this] {
        for (size_t i = 0; i < rows.size(); ++i)
            if (! rows[i].heading)
                return (int) i;
        return -1;
    }();
    const auto highlighted = wanted.isEmpty() && currentRow >= 0 ? currentRow : firstPreset;
    if (highlighted >= 0)
    {
        list.selectRow (highlighted);
        list.scrollToEnsureRowIsOnscreen (highlighted);
    }
    else
    {
        list.deselectAllRows();
    }
}

void PresetBrowser::choose (int row)
{
    if (! juce::isPositiveAndBelow (row, (int) rows.size()) || rows[(size_t) row].heading)
        return;
    // The name is copied and the box looked up before the callback runs, so neither depends on
    // what the callback does to the rows or the component tree.
    const auto name = rows[(size_t) row].text;
    auto* box = findParentComponentOfClass<juce::CallOutBox>();
    if (onChoose != nullptr)
        onChoose (name);
    if (box != nullptr)
        box->dismiss();
}

int PresetBrowser::getIdealHeight (int limit) const noexcept
{
    return juce::jmin (limit, 40 + (int) rows.size() * rowHeight);
}

void PresetBrowser::resized()
{
    auto area = getLocalBounds().reduced (6);
    filter.setBounds (area.removeFromTop (26));
    area.removeFromTop (6);
    list.setBounds (area);
}

void PresetBrowser::paint (juce::Graphics&) {}

// Searches from the selected row in the key's direction for the next preset. With rows heading, A,
// heading, B, Down from 1 skips 2 and selects 3. At either end the selection stays put, but the
// key still counts as used so that it does not move the field's caret.
bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    const auto step = key == juce::KeyPress::downKey ? 1 : key == juce::KeyPress::upKey ? -1 : 0;
    if (step == 0)
        return false;
    auto row = list.getSelectedRow();
    for (int i = row + step; i >= 0 && i < (int) rows.size(); i += step)
        if (! rows[(size_t) i].heading)
        {
            list.selectRow (i);
            return true;
        }
    return true;
}

void PresetBrowser::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    // A ListBox may ask for rows past the last one to fill its visible area.
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return;
    const auto& r = rows[(size_t) row];
    if (r.heading)
    {
        g.setColour (juce::Colour (palette::dimText));
        g.setFont (makeFont (10.0f, true, 0.06f));
        g.drawText (r.text, 8, 0, w - 16, h, juce::Justification::bottomLeft, true);
        return;
    }
    if (selected)
    {
        g.setColour (juce::Colour (palette::accent).withAlpha (0.35f));
        g.fillRoundedRectangle (2.0f, 1.0f, (float) w - 4.0f, (float) h - 2.0f, 4.0f);
    }
    if (r.current)
    {
        g.setColour (juce::Colour (palette::accent));
        juce::Path tick;
        tick.startNewSubPath (10.0f, (float) h * 0.5f);
        tick.lineTo (14.0f, (float) h * 0.5f + 4.0f);
        tick.lineTo (21.0f, (float) h * 0.5f - 4.0f);
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour (juce::Colour (r.current ? palette::white : palette::mainText));
    g.setFont (makeFont (12.5f, r.current));
    g.drawText (r.text, 28, 0, w - 34, h, juce::Justification::centredLeft, true);
}

void PresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    choose (row);
}

// Without a selection the first preset row is taken. If no preset is shown, the search gives -1,
// which choose ignores.
void PresetBrowser::returnKeyPressed (int row)
{
    choose (row >= 0 ? row : [this] {
        for (size_t i = 0; i < rows.size(); ++i)
            if (! rows[i].heading)
                return (int) i;
        return -1;
    }());
}
} // namespace corvane
