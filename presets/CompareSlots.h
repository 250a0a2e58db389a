#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/EditHistory.h"
#include "presets/PresetManager.h"

namespace corvane
{
// Two complete settings slots, A and B. The live parameters are the active slot; the other one
// is kept here and swapped in by select(). Both travel in the host state as the block's
// "COMPARE" child. The operations run on the message thread and are undo steps; createXml()
// and restore() may run on the host's state thread.
class CompareSlots
{
public:
    enum Slot
    {
        slotA = 0,
        slotB = 1
    };

    CompareSlots (juce::AudioProcessorValueTreeState& state, EditHistory& history, PresetManager& presets);

    int getActiveSlot() const;
    static juce::String slotName (int slot) { return slot == slotB ? "B" : "A"; }

    // Makes `slot` the live one (nothing when it already is). The other slot starts as a copy
    // of the settings the first time it is needed.
    void select (int slot);
    // "Copy A to B" and back: the target slot gets the source's settings.
    void copy (int from, int to);

    // <COMPARE active="A"><SLOT presetName="..."><PARAM id="..." value="..."/>...</SLOT></COMPARE>,
    // the inactive slot in plain parameter values like the tree's own children.
    std::unique_ptr<juce::XmlElement> createXml() const;
    // From a state block's child; null (an older block) leaves A live and B a copy of it.
    // Parameters the child does not list keep their current values in the stored slot.
    void restore (const juce::XmlElement* xml);

private:
    ParameterSnapshot storedOrCurrent() const;
    // The live settings, safe on any thread (the preset manager keeps the name for that).
    ParameterSnapshot liveSnapshot() const;
    void swapSlots();
    void setStored (const ParameterSnapshot& snapshot);

    juce::AudioProcessorValueTreeState& apvts;
    EditHistory& history;
    PresetManager& presetManager;

    juce::CriticalSection lock;
    int active = slotA;
    bool hasStored = false;
    ParameterSnapshot stored;

    JUCE_DECLARE_NON_COPYABLE (CompareSlots)
};
} // namespace corvane
