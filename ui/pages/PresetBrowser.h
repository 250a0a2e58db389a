#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace corvane
{
// The preset list the preset name opens: the factory banks under their headings, the user's
// presets after them, a tick on the current one, a field on top that filters by name as one
// types, and a list that scrolls inside the window however many presets there are. Return
// picks the highlighted (else the first) preset shown, Escape closes.
class PresetBrowser : public juce::Component, private juce::ListBoxModel, private juce::KeyListener
{
public:
    static constexpr int rowHeight = 22;
    static constexpr int width = 280;

    struct Row
    {
        juce::String text;
        bool heading = false;
        bool current = false;
    };

    // `categoryOf` gives a preset's bank heading (empty for a user preset).
    PresetBrowser (juce::StringArray names, std::function<juce::String (const juce::String&)> categoryOf, juce::String currentName,
                   std::function<void (const juce::String&)> onChoose);
    ~PresetBrowser() override;

    // Shows only the presets whose names hold `text` (letter case ignored), with their headings.
    void setFilter (const juce::String& text);
    const std::vector<Row>& getRows() const noexcept { return rows; }
    // Picks the preset in that row (headings pick nothing).
    void choose (int row);
    // The height that shows every row, at most `limit`.
    int getIdealHeight (int limit) const noexcept;

    juce::TextEditor& getFilterField() noexcept { return filter; }
    juce::ListBox& getList() noexcept { return list; }

    void resized() override;
    void paint (juce::Graphics&) override;
    // Up and Down move through the presets shown (headings skipped), as typed into the field.
    bool keyPressed (const juce::KeyPress&) override;

private:
    int getNumRows() override { return (int) rows.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return keyPressed (key); }

    juce::StringArray names;
    std::function<juce::String (const juce::String&)> categoryOf;
    juce::String currentName;
    std::function<void (const juce::String&)> onChoose;
    std::vector<Row> rows;
    juce::TextEditor filter;
    juce::ListBox list { "Presets", this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace corvane
