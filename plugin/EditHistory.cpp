/*
 * Turns parameter changes into undo steps by comparing snapshots taken before and after them. A
 * change arrives either through perform(), which wraps a callback, or through the gesture
 * callbacks of the parameters; both end as a SnapshotStep inside the undo manager. While the class
 * writes parameters itself, the applying flag mutes the gesture callbacks, so undo and redo do not
 * record themselves. A non-empty lastGestureParameters means that the last gesture's transaction
 * is still open and the next gesture may merge into it.
 */
#include "plugin/EditHistory.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
bool onMessageThread()
{
    // Asking only for an existing instance keeps this check from creating a manager; without one
    // the answer is false.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

// An absolute tolerance suits normalised values: 0.5 and 0.5000005 count as equal. Comparing,
// listing and writing all use it, so they agree on what a change is.
bool differs (float a, float b) noexcept
{
    return std::abs (a - b) > 1.0e-6f;
}
} // namespace

bool ParameterSnapshot::sameValuesAs (const ParameterSnapshot& other) const noexcept
{
    // Snapshots of different lengths count as different. The preset name is not compared, so
    // callers that care about it must test it themselves.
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
        // Values {0.2, 0.5} before and {0.2, 0.7} after leave changed = {1}.
        for (size_t i = 0; i < before.values.size() && i < after.values.size(); ++i)
            if (differs (before.values[i], after.values[i]))
                changed.push_back ((int) i);
        namesDiffer = before.presetName != after.presetName;
    }

    // The undo manager calls this once when the step is added and again on each redo. The first
    // call must not write, as the values are already in place, but it still returns true because
    // the manager drops an action that fails.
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

    // A flat cost: against the manager's limit of 30000 units, about 3000 such steps fit before
    // the oldest are dropped.
    int getSizeInUnits() override { return 10; }

    // A following step on the same parameters folds into this one: its start, the other's end.
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
    {
        // Null tells the manager to keep the two actions apart; mergeNextStep is set only while
        // addGestureStep() is merging.
        auto* other = dynamic_cast<SnapshotStep*> (next);
        if (other == nullptr || ! history.mergeNextStep)
            return nullptr;

        // The constructor works out the changed list again from the outer ends, so 0.2 to 0.3 and
        // 0.3 to 0.4 become 0.2 to 0.4.
        auto* merged = new SnapshotStep (history, before, other->after);
        // The manager stores the merged action without performing it, so its first perform() is a
        // real redo and has to write.
        merged->firstPerform = false;
        return merged;
    }

    const ParameterSnapshot& getBefore() const noexcept { return before; }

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
    // Listener callbacks pass an index in this same order, so gesture indices, snapshot positions
    // and this array line up.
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
    // Without this, the gestures sent below would come back through parameterGestureChanged() and
    // be recorded as a new step. The setter restores the previous value, so a call from inside
    // perform() stays muted afterwards.
    const juce::ScopedValueSetter<bool> quiet (applying, true);

    for (const auto i : indices)
    {
        // A juce::Array returns null for an index out of range, so the null test covers that too;
        // the second test guards a shorter snapshot.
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
    perform ([&name] { return name; }, change);
}

void EditHistory::perform (const std::function<juce::String()>& nameAfterwards, const std::function<void()>& change)
{
    auto before = takeSnapshot();
    {
        // Gestures raised inside change() are ignored here, since the two snapshots already cover
        // their effect as one step.
        const juce::ScopedValueSetter<bool> quiet (applying, true);
        change();
    }
    auto after = takeSnapshot();

    // A change of preset name alone is enough for a step. The name callback runs only when there
    // is something to record.
    if (! after.sameValuesAs (before) || after.presetName != before.presetName)
        addSnapshotStep (nameAfterwards(), std::move (before), std::move (after));
}

void EditHistory::addSnapshotStep (const juce::String& name, ParameterSnapshot before, ParameterSnapshot after)
{
    addPerformedStep (name, std::make_unique<SnapshotStep> (*this, std::move (before), std::move (after)));
}

void EditHistory::addPerformedStep (const juce::String& name, std::unique_ptr<juce::UndoableAction> action)
{
    // Closes the merge window, so a later gesture cannot fold into this step.
    lastGestureParameters.clear();
    undoManager.beginNewTransaction (name);
    // The manager takes ownership and calls the action's perform() at once, which is why
    // SnapshotStep skips its first run.
    undoManager.perform (action.release());
    // Ends the transaction, so that the next action cannot join it.
    undoManager.beginNewTransaction();
}

void EditHistory::addGestureStep (ParameterSnapshot before, ParameterSnapshot after, const std::vector<int>& touched)
{
    // Order and repeats do not matter for merging: {3, 1, 3} and {1, 3} both become {1, 3}.
    auto sorted = touched;
    std::sort (sorted.begin(), sorted.end());
    sorted.erase (std::unique (sorted.begin(), sorted.end()), sorted.end());

    const auto now = clock ? clock() : 0.0;
    // Time runs from one gesture's end to the next one's end: ends at 1000 and 1400 ms merge,
    // while one at 1900 starts a new step because 500 is not below the window. Each merge restarts
    // the window, so a steady run can grow for longer than that.
    const bool merge = ! lastGestureParameters.empty() && sorted == lastGestureParameters
                       && now - lastGestureEndMs < mergeWindowMs && undoManager.canUndo();
    lastGestureEndMs = now;

    if (merge)
    {
        // The step stays open (no new transaction began since): the framework folds this one
        // into it, which then runs from the run's start to its end.
        const juce::ScopedValueSetter<bool> merging (mergeNextStep, true);
        auto* step = new SnapshotStep (*this, before, after);
        undoManager.perform (step);
        // Folding deletes the step just passed in, so the result is looked up as the transaction's
        // last action. Its name must span the whole run: 61 to 70 and then 70 to 84 reads as 61 to
        // 84.
        juce::Array<const juce::UndoableAction*> actions;
        undoManager.getActionsInCurrentTransaction (actions);
        if (auto* merged = actions.isEmpty() ? nullptr : dynamic_cast<const SnapshotStep*> (actions.getLast()))
            undoManager.setCurrentTransactionName (describeDifference (merged->getBefore(), after));
        return;
    }

    // The name is built first because the snapshots are moved into the step below.
    const auto name = describeDifference (before, after);
    undoManager.beginNewTransaction (name);
    undoManager.perform (new SnapshotStep (*this, std::move (before), std::move (after)));
    // Left open, so that a following notch or key press can join it.
    lastGestureParameters = std::move (sorted);
}

bool EditHistory::undo()
{
    // A gesture that follows an undo must start its own step rather than extend an older one.
    lastGestureParameters.clear();
    return undoManager.undo();
}

bool EditHistory::redo()
{
    lastGestureParameters.clear();
    return undoManager.redo();
}

void EditHistory::describeAs (const juce::String& parameterId, const juce::String& name, ValueFormatter formatter)
{
    descriptions[parameterId] = { name, std::move (formatter) };
}

// Takes normalised values. A formatter from describeAs() gets them converted to plain ones; a
// description without a formatter supplies only the name, and a parameter without a description
// uses its own name, text and label.
juce::String EditHistory::describeChange (int parameterIndex, float from, float to) const
{
    auto* parameter = parameters[parameterIndex];
    if (parameter == nullptr)
        return {};

    const auto arrow = juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
    {
        const auto found = descriptions.find (ranged->getParameterID());
        if (found != descriptions.end() && found->second.formatter != nullptr)
        {
            const auto& d = found->second;
            return d.name + " " + d.formatter (ranged->convertFrom0to1 (from)) + arrow + d.formatter (ranged->convertFrom0to1 (to));
        }
        if (found != descriptions.end())
            return found->second.name + " " + parameter->getText (from, 0) + arrow + parameter->getText (to, 0);
    }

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
        // Overlapping gestures count as one. Start A, start B, end A, end B takes the count
        // through 1, 2, 1, 0, so the snapshot is taken once and a single step holds both
        // parameters.
        if (openGestures++ == 0)
        {
            gestureStart = takeSnapshot();
            gestureParameters.clear();
        }
        gestureParameters.push_back (parameterIndex);
        return;
    }

    // An end whose start was not counted, for instance because recording was off then, leaves the
    // count at 0 and is ignored.
    if (openGestures == 0 || --openGestures > 0)
        return;

    // Only what the gesture touched: automation arriving meanwhile is not the user's edit.
    auto after = gestureStart;
    auto now = takeSnapshot();
    for (const auto index : gestureParameters)
        if (juce::isPositiveAndBelow (index, (int) after.values.size()))
            after.values[(size_t) index] = now.values[(size_t) index];

    // A gesture that ends where it began adds nothing. Both snapshots carry the starting preset
    // name, so undoing a single gesture leaves the name alone.
    if (! after.sameValuesAs (gestureStart))
        addGestureStep (std::move (gestureStart), std::move (after), gestureParameters);
}
} // namespace corvane
