#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "ui/pages/FxCard.h"

namespace corvane
{
class EditHistory;

// Value texts of the card knobs.
namespace fxformat
{
juce::String rate (float hz);         // "0.30 Hz", "12.0 Hz"
juce::String division (float index);  // a rate division name, empty outside the list
juce::String percent (float value);   // "45%"
juce::String milliseconds (float ms); // "12.0 ms"
juce::String kilo (float value);      // "1.2k" from 1000 up, else the rounded number
juce::String lowCut (float hz);       // "OFF" at 21 Hz and below
juce::String highCut (float hz);      // "OFF" from 19900 Hz up
juce::String oneDecimal (float value);
juce::String multiplier (float value); // "x4"
} // namespace fxformat

// The "ADD FX / ADVANCED" page: one card per rack effect plus the utility card, in two rows
// of as many columns as the cards need, and the clock of the cards' pictures.
class AdvancedPanel : public juce::Component
{
public:
    // Where card `index` of `count` lies on a page of this size.
    static juce::Rectangle<int> cardBounds (int index, int count, int width, int height) noexcept;

    // Quick presets become steps of `history` when one is given.
    explicit AdvancedPanel (juce::AudioProcessorValueTreeState& parameterState, EditHistory* history = nullptr);
    ~AdvancedPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // One animation step (about every 33 ms while the page shows): advances every card's
    // phases and repaints the pictures that move (those of the effects that are on) and those
    // whose settings changed; a switched-off effect's picture holds still.
    void animate (double hostBpm);

    // Cards of effects that need two channels show that they do nothing on a mono track.
    void setNumChannels (int numChannels);

    int getNumCards() const noexcept { return (int) cards.size(); }
    FxCard& getCard (int index) const { return *cards[(size_t) index]; }
    FxCard* findCard (const juce::String& title) const noexcept;

private:
    double cardRate (const FxCard& card, double bpm) const;

    juce::AudioProcessorValueTreeState& state;
    std::vector<std::unique_ptr<FxCard>> cards;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedPanel)
};
} // namespace corvane
