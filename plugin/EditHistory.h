#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/PresetManager.h"

#include <functional>
#include <map>
#include <vector>

namespace corvane
{
// Every parameter's normalised value, in the processor's parameter order, and the preset name.
struct ParameterSnapshot
{
    std::vector<float> values;
    juce::String presetName;

    bool sameValuesAs (const ParameterSnapshot& other) const noexcept;
};

// Undo and redo of the edits made in the editor, kept in the framework's UndoManager. A
// finished gesture (a knob or EQ handle drag, a click, a typed value) is one step named after
// what it changed ("COMP 61 -> 84"); perform() turns a larger change (a preset load, a reset,
// an A/B switch) into one step. Gestures count only while recording is on (the editor turns it
// on) and only on the message thread, so host automation, which brings no gestures, and
// start-up presets never enter the history. Message thread only; nothing here runs on the
// audio thread.
class EditHistory : private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int minimumSteps = 100;

    // The preset name goes through the preset manager, which guards it against state calls
    // from the host's other threads.
    EditHistory (juce::AudioProcessorValueTreeState& state, PresetManager& presets);
    ~EditHistory() override;

    void setRecording (bool shouldRecord) noexcept { recording = shouldRecord; }
    bool isRecording() const noexcept { return recording; }

    // Runs `change` and records whatever it did to the parameters and the preset name as one
    // step called `name`. Nothing is recorded when nothing changed.
    void perform (const juce::String& name, const std::function<void()>& change);
    // The same, with the name asked for once the change is done (a step to the next preset is
    // named after the preset it reached).
    void perform (const std::function<juce::String()>& nameAfterwards, const std::function<void()>& change);

    bool undo();
    bool redo();
    bool canUndo() const noexcept { return undoManager.canUndo(); }
    bool canRedo() const noexcept { return undoManager.canRedo(); }
    juce::String getUndoDescription() const { return undoManager.getUndoDescription(); }
    juce::String getRedoDescription() const { return undoManager.getRedoDescription(); }
    void clear()
    {
        lastGestureParameters.clear();
        undoManager.clearUndoHistory();
    }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    ParameterSnapshot takeSnapshot() const;
    // Sets every parameter that differs, each as one host gesture, and the preset name; not
    // recorded.
    void applySnapshot (const ParameterSnapshot& snapshot);

    // "COMP 61 -> 84": the parameter's name in capitals and its value texts, or the name and
    // value texts the editor shows for it when it told them with describeAs.
    juce::String describeChange (int parameterIndex, float from, float to) const;

    // How the editor names a parameter and writes its plain values, for the step names.
    using ValueFormatter = std::function<juce::String (float plainValue)>;
    void describeAs (const juce::String& parameterId, const juce::String& name, ValueFormatter formatter);

    // Changes closer together than this, on the same parameters and each a gesture of its own
    // (wheel notches, arrow-key presses), merge into one step.
    static constexpr double mergeWindowMs = 500.0;
    // The clock that decides merging; replaceable so tests need not wait.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // Adds a step whose perform and undo are done by `action`; the action's perform() has
    // already happened.
    void addPerformedStep (const juce::String& name, std::unique_ptr<juce::UndoableAction> action);

private:
    class SnapshotStep;

    void applyValues (const ParameterSnapshot& snapshot, const std::vector<int>& indices, bool withName);
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    juce::String describeDifference (const ParameterSnapshot& before, const ParameterSnapshot& after) const;
    void addSnapshotStep (const juce::String& name, ParameterSnapshot before, ParameterSnapshot after);
    void addGestureStep (ParameterSnapshot before, ParameterSnapshot after, const std::vector<int>& touched);

    juce::AudioProcessorValueTreeState& apvts;
    PresetManager& presetManager;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::UndoManager undoManager { 30000, minimumSteps };

    struct Description
    {
        juce::String name;
        ValueFormatter formatter;
    };
    std::map<juce::String, Description> descriptions;

    // The last gesture step, while a following one may still merge into it.
    std::vector<int> lastGestureParameters;
    double lastGestureEndMs = -1.0e12;
    int lastGestureTransaction = -1;

    bool mergeNextStep = false;
    bool recording = false;
    bool applying = false;
    int openGestures = 0;
    ParameterSnapshot gestureStart;
    std::vector<int> gestureParameters;

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};
} // namespace corvane
