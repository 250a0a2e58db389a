/*
 * Keeps the inactive settings slot as a snapshot beside the live parameters and exchanges the two
 * when the user switches. select() and the copy to the inactive slot do their work first and then
 * give the history an already performed undo step; a copy onto the live slot runs inside the
 * history's own perform(). Until something has been stored, the inactive slot reads as the live
 * settings. The lock guards active, hasStored and stored, and is not held during calls into the
 * history. createXml() and restore() carry the stored slot as plain values matched by parameter
 * id.
 */
#include "presets/CompareSlots.h"

#include "presets/PluginState.h"

namespace corvane
{
namespace
{
const juce::Identifier activeKey ("active"), presetNameKey ("presetName"), idKey ("id"), valueKey ("value");

// Undoes itself by doing the same again.
class SwapStep : public juce::UndoableAction
{
public:
    explicit SwapStep (std::function<void()> swapFunction) : swap (std::move (swapFunction)) {}

    bool perform() override
    {
        // select() has already swapped before the history gets this step, so the first perform()
        // must do nothing or it would swap straight back. A later perform() is a redo.
        if (! first)
            swap();
        first = false;
        return true;
    }

    bool undo() override
    {
        swap();
        return true;
    }

private:
    std::function<void()> swap;
    bool first = true;
};

// Overwriting is not its own inverse, so the function gets a direction: true sets the new
// snapshot, false the previous one.
class StoredSlotStep : public juce::UndoableAction
{
public:
    StoredSlotStep (std::function<void (bool)> setFunction) : set (std::move (setFunction)) {}

    bool perform() override
    {
        if (! first)
            set (true);
        first = false;
        return true;
    }

    bool undo() override
    {
        set (false);
        return true;
    }

private:
    std::function<void (bool)> set;
    bool first = true;
};
} // namespace

CompareSlots::CompareSlots (juce::AudioProcessorValueTreeState& state, EditHistory& editHistory, PresetManager& presets)
    : apvts (state), history (editHistory), presetManager (presets)
{
}

ParameterSnapshot CompareSlots::liveSnapshot() const
{
    ParameterSnapshot snapshot;
    // A value's position is the parameter's index in the processor's list; createXml() and
    // restore() pair values with parameters by that index.
    for (auto* parameter : apvts.processor.getParameters())
        snapshot.values.push_back (parameter->getValue());
    snapshot.presetName = presetManager.getCurrentPresetName();
    return snapshot;
}

int CompareSlots::getActiveSlot() const
{
    const juce::ScopedLock sl (lock);
    return active;
}

ParameterSnapshot CompareSlots::storedOrCurrent() const
{
    {
        const juce::ScopedLock sl (lock);
        if (hasStored)
            return stored;
    }
    return liveSnapshot();
}

void CompareSlots::setStored (const ParameterSnapshot& snapshot)
{
    const juce::ScopedLock sl (lock);
    stored = snapshot;
    hasStored = true;
}

void CompareSlots::swapSlots()
{
    // Taken before applySnapshot() overwrites the parameters. With 0.2 live in A and 0.7 stored,
    // the swap leaves 0.7 live in B and 0.2 stored.
    const auto live = history.takeSnapshot();
    history.applySnapshot (storedOrCurrent());

    const juce::ScopedLock sl (lock);
    stored = live;
    hasStored = true;
    active = active == slotA ? slotB : slotA;
}

void CompareSlots::select (int slot)
{
    if (slot == getActiveSlot())
        return;

    swapSlots();
    // The step swaps whatever is live and stored when it runs, so it relies on later steps being
    // undone first.
    history.addPerformedStep ("Switch to " + slotName (slot), std::make_unique<SwapStep> ([this] { swapSlots(); }));
}

void CompareSlots::copy (int from, int to)
{
    if (from == to)
        return;

    const auto name = "Copy " + slotName (from) + " to " + slotName (to);

    if (to == getActiveSlot())
    {
        const auto source = storedOrCurrent();
        // source is captured by reference, so perform() has to run the function before it returns.
        history.perform (name, [this, &source] { history.applySnapshot (source); });
        return;
    }

    // With nothing stored yet this is the live settings, and undo then stores them.
    const auto previous = storedOrCurrent();
    const auto live = history.takeSnapshot();
    setStored (live);
    history.addPerformedStep (name, std::make_unique<StoredSlotStep> ([this, previous, live] (bool redo) {
                                  setStored (redo ? live : previous);
                              }));
}

std::unique_ptr<juce::XmlElement> CompareSlots::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> (compareChildTag);
    const auto slot = storedOrCurrent();
    xml->setAttribute (activeKey, slotName (getActiveSlot()));

    auto* slotXml = xml->createNewChildElement ("SLOT");
    slotXml->setAttribute (presetNameKey, slot.presetName);

    const auto& parameters = apvts.processor.getParameters();
    for (int i = 0; i < parameters.size() && i < (int) slot.values.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        // Skipped parameters still advance i, which keeps the values aligned with their
        // parameters.
        if (ranged == nullptr)
            continue;

        auto* param = slotXml->createNewChildElement ("PARAM");
        param->setAttribute (idKey, ranged->getParameterID());
        param->setAttribute (valueKey, (double) ranged->convertFrom0to1 (slot.values[(size_t) i]));
    }
    return xml;
}

void CompareSlots::restore (const juce::XmlElement* xml)
{
    const auto* slotXml = xml != nullptr ? xml->getChildByName ("SLOT") : nullptr;
    if (slotXml == nullptr)
    {
        const juce::ScopedLock sl (lock);
        active = slotA;
        hasStored = false;
        return;
    }

    auto slot = liveSnapshot();
    slot.presetName = slotXml->getStringAttribute (presetNameKey, "Init");

    const auto& parameters = apvts.processor.getParameters();
    for (const auto* param : slotXml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto value = juce::var (param->getStringAttribute (valueKey));
        if (! param->hasAttribute (valueKey) || ! isUsableParameterValue (value))
            continue;

        if (auto* ranged = apvts.getParameter (param->getStringAttribute (idKey)))
        {
            // The index is -1 for a parameter outside the processor's list; the range check below
            // drops it.
            const auto index = parameters.indexOf (ranged);
            if (juce::isPositiveAndBelow (index, (int) slot.values.size()))
                slot.values[(size_t) index] = ranged->convertTo0to1 ((float) (double) value);
        }
    }

    // The slot is built completely before the lock is taken, so readers see the old slot or the
    // new one. The live parameters are not touched here.
    const juce::ScopedLock sl (lock);
    active = xml->getStringAttribute (activeKey) == "B" ? slotB : slotA;
    stored = std::move (slot);
    hasStored = true;
}
} // namespace corvane
