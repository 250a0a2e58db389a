#include "plugin/EditHistory.h"

#include <cmath>

namespace corvane
{
namespace
{
bool onMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

bool differs (float a, float b) noexcept
{
    return std::abs (a - b) > 1.0e-6f;
}
} // namespace

bool ParameterSnapshot::sameValuesAs (const ParameterSnapshot& other) const noexcept
{
    if (values.size() != other.values.size())
        return false;

    for (size_t i = 0; i < values.size(); ++i)
        if (differs (values[i], other.values[i]))
            return false;

    return true;
}

// Restores one snapshot or the other; the change itself happened before the step was added.
class EditHistory::SnapshotStep : public juce::UndoableAction
{
public:
    SnapshotStep (EditHistory& h, ParameterSnapshot beforeStep, ParameterSnapshot afterStep)
        : history (h), before (std::move (beforeStep)), after (std::move (afterStep))
    {
        for (size_t i = 0; i < before.values.size() && i < after.values.size(); ++i)
            if (differs (before.values[i], after.values[i]))
                changed.push_back ((int) i);
        namesDiffer = before.presetName != after.presetName;
    }

    bool perform() override
    {
        if (! firstPerform)
            history.applyValues (after, changed, namesDiffer);
        firstPerform = false;
        return true;
    }

    bool undo() override
    {
        history.applyValues (before, changed, namesDiffer);
        return true;
    }

    int getSizeInUnits() override { return 10; }

private:
    EditHistory& history;
    ParameterSnapshot before, after;
    // Only what the step changed goes back: other parameters may have moved since.
    std::vector<int> changed;
    bool namesDiffer = false;
    bool firstPerform = true;
};

EditHistory::EditHistory (juce::AudioProcessorValueTreeState& state, PresetManager& presets)
    : apvts (state), presetManager (presets)
{
    parameters = apvts.processor.getParameters();
    for (auto* parameter : parameters)
        parameter->addListener (this);
}

EditHistory::~EditHistory()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

ParameterSnapshot EditHistory::takeSnapshot() const
{
    ParameterSnapshot snapshot;
    snapshot.values.reserve ((size_t) parameters.size());
    for (auto* parameter : parameters)
        snapshot.values.push_back (parameter->getValue());
    snapshot.presetName = presetManager.getCurrentPresetName();
    return snapshot;
}

void EditHistory::applySnapshot (const ParameterSnapshot& snapshot)
{
    std::vector<int> all ((size_t) parameters.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = (int) i;
    applyValues (snapshot, all, true);
}

void EditHistory::applyValues (const ParameterSnapshot& snapshot, const std::vector<int>& indices, bool withName)
{
    const juce::ScopedValueSetter<bool> quiet (applying, true);

    for (const auto i : indices)
    {
        auto* parameter = parameters[i];
        if (parameter == nullptr || ! juce::isPositiveAndBelow (i, (int) snapshot.values.size()))
            continue;

        const auto value = snapshot.values[(size_t) i];
        if (! differs (parameter->getValue(), value))
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }

    if (withName)
        presetManager.setCurrentPresetName (snapshot.presetName);
}

void EditHistory::perform (const juce::String& name, const std::function<void()>& change)
{
    auto before = takeSnapshot();
    {
        const juce::ScopedValueSetter<bool> quiet (applying, true);
        change();
    }
    auto after = takeSnapshot();

    if (! after.sameValuesAs (before) || after.presetName != before.presetName)
        addSnapshotStep (name, std::move (before), std::move (after));
}

void EditHistory::addSnapshotStep (const juce::String& name, ParameterSnapshot before, ParameterSnapshot after)
{
    addPerformedStep (name, std::make_unique<SnapshotStep> (*this, std::move (before), std::move (after)));
}

void EditHistory::addPerformedStep (const juce::String& name, std::unique_ptr<juce::UndoableAction> action)
{
    undoManager.beginNewTransaction (name);
    undoManager.perform (action.release());
    undoManager.beginNewTransaction();
}

bool EditHistory::undo()
{
    return undoManager.undo();
}

bool EditHistory::redo()
{
    return undoManager.redo();
}

juce::String EditHistory::describeChange (int parameterIndex, float from, float to) const
{
    auto* parameter = parameters[parameterIndex];
    if (parameter == nullptr)
        return {};

    const auto text = [parameter] (float value) {
        auto shown = parameter->getText (value, 0);
        const auto label = parameter->getLabel();
        return label.isEmpty() ? shown : shown + " " + label;
    };

    return parameter->getName (64).toUpperCase() + " " + text (from)
           + juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 ")) + text (to);
}

juce::String EditHistory::describeDifference (const ParameterSnapshot& before, const ParameterSnapshot& after) const
{
    juce::StringArray changes;
    for (size_t i = 0; i < before.values.size() && i < after.values.size(); ++i)
        if (differs (before.values[i], after.values[i]))
            changes.add (describeChange ((int) i, before.values[i], after.values[i]));

    return changes.joinIntoString (", ");
}

void EditHistory::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (applying || ! recording || ! onMessageThread())
        return;

    if (gestureIsStarting)
    {
        if (openGestures++ == 0)
        {
            gestureStart = takeSnapshot();
            gestureParameters.clear();
        }
        gestureParameters.push_back (parameterIndex);
        return;
    }

    if (openGestures == 0 || --openGestures > 0)
        return;

    // Only what the gesture touched: automation arriving meanwhile is not the user's edit.
    auto after = gestureStart;
    auto now = takeSnapshot();
    for (const auto index : gestureParameters)
        if (juce::isPositiveAndBelow (index, (int) after.values.size()))
            after.values[(size_t) index] = now.values[(size_t) index];

    if (! after.sameValuesAs (gestureStart))
    {
        const auto name = describeDifference (gestureStart, after);
        addSnapshotStep (name, std::move (gestureStart), std::move (after));
    }
}
} // namespace corvane
