/*
 * Connects the audio engine, the presets and the editor to the plug-in host. Parameters live in
 * the value tree state, and the block runner reads their raw values through pointers bound once in
 * the constructor, so a change needs no copy. processBlock gathers the host's transport and passes
 * it to runBlock, which wraps the engine with the analyser feeds, meters, loudness match and
 * bypass while any of them is in use. The audio thread and the editor share atomic switches and
 * sample queues. Saving and restoring go through the preset manager, which also carries the
 * compare slots and editor settings in the same block.
 */
#include "plugin/CorvaneProcessor.h"

#include <limits>

#include "engine/TempoSync.h"
#include "plugin/StartupHooks.h"
#include "presets/FactoryPresets.h"
#include "presets/PluginState.h"
#include "ui/pages/CorvaneEditor.h"

namespace corvane
{
std::unique_ptr<juce::XmlElement> EditorSettings::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> (editorChildTag);
    // The order must match the analyser's numeric values and the list in restore(). The limit
    // below keeps an out-of-range number from reading past the array.
    static const char* const names[] = { "pre", "post", "both", "off" };
    xml->setAttribute ("analyser", names[juce::jlimit (0, 3, analyser.load())]);
    xml->setAttribute ("match", match.load() ? 1 : 0);
    xml->setAttribute ("bypass", bypass.load() ? 1 : 0);
    xml->setAttribute ("tempo", tempo.load());
    return xml;
}

void EditorSettings::restore (const juce::XmlElement* xml)
{
    // Defaults go in first, so a state without editor settings, or with an unknown analyser name,
    // does not inherit what the previous session had set.
    analyser = analyserPost;
    match = false;
    bypass = false;
    tempo = 120.0;
    if (xml == nullptr)
        return;
    const auto index = juce::StringArray { "pre", "post", "both", "off" }.indexOf (xml->getStringAttribute ("analyser"));
    if (index >= 0)
        analyser = index;
    match = xml->getStringAttribute ("match") == "1";
    bypass = xml->getStringAttribute ("bypass") == "1";
    // A missing tempo reads as 120, and so does one that is infinite or not a number; other values
    // pass through sanitiseTempo().
    const auto bpm = xml->getDoubleAttribute ("tempo", 120.0);
    tempo = std::isfinite (bpm) ? sanitiseTempo (bpm) : 120.0;
}

CorvaneProcessor::CorvaneProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "CORVANE", createParameterLayout()),
      presetManager (apvts)
{
    for (const auto& row : parameterTable())
    {
        // The pointers are gathered in table order, which is how the runner tells the parameters
        // apart. They belong to the value tree state and stay valid as long as it does.
        values.push_back (apvts.getRawParameterValue (row.id));
        apvts.addParameterListener (row.id, this);
    }
    // Binding waits until the list is complete, because adding entries can move a vector's
    // storage.
    runner.bind (values);

    auto startPreset = startupPresetName();
    if (startPreset.isEmpty())
        startPreset = "Brackwell";
    presetManager.loadPreset (startPreset);
    // Set after the first load, so that construction itself does not announce a program change to
    // the host.
    presetManager.onNameChange = [this] { triggerAsyncUpdate(); };
}

CorvaneProcessor::~CorvaneProcessor()
{
    // The callback goes first, so no new update can be queued through it once the pending one is
    // cancelled. An update arriving later would reach a destroyed object.
    presetManager.onNameChange = nullptr;
    cancelPendingUpdate();
    for (const auto& row : parameterTable())
        apvts.removeParameterListener (row.id, this);
}

// The state's adapters store a value before they tell their listeners.
void CorvaneProcessor::parameterChanged (const juce::String&, float)
{
    runner.valuesChanged();
}

const juce::String CorvaneProcessor::getName() const { return "Corvane"; }

void CorvaneProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    runner.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    analysedRate.store (sampleRate, std::memory_order_relaxed);
    listening.prepare (sampleRate, maximumExpectedSamplesPerBlock);
}

void CorvaneProcessor::releaseResources() {}

void CorvaneProcessor::reset() { runner.reset(); }

ChainSettings CorvaneProcessor::gatherSettings() const noexcept
{
    return runner.gatherSettings();
}

// No arithmetic here that denormals could reach: the chain sets the flush-to-zero mode itself.
void CorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int totalIn = getTotalNumInputChannels();
    const int totalOut = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    // An output without an input holds leftover data and must be silenced. With the layouts
    // accepted by isBusesLayoutSupported() the counts are equal and the loop does nothing.
    for (int ch = totalIn; ch < totalOut; ++ch)
        buffer.clear (ch, 0, numSamples);

    // A call to this method means the host is not bypassing; processBlockBypassed() sets the flag
    // again.
    hostBypassed.store (false, std::memory_order_relaxed);
    HostTransport transport;
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
        {
            // The host may leave out any of these fields. A missing tempo stays empty rather than
            // zero, which lets runBlock() put in the standalone program's own.
            if (auto hostTempo = position->getBpm())
                transport.bpm = *hostTempo;
            transport.playing = position->getIsPlaying();
            if (auto songPosition = position->getPpqPosition())
                transport.ppq = *songPosition;
        }

    runBlock (buffer, juce::jmin (totalOut, buffer.getNumChannels(), 2), transport);
}

void CorvaneProcessor::runBlock (juce::AudioBuffer<float>& buffer, int channels, HostTransport transport) noexcept
{
    const int numSamples = buffer.getNumSamples();
    // The standalone program has no host tempo: its own setting stands in.
    if (wrapperType == wrapperType_Standalone && ! transport.bpm.has_value())
        transport.bpm = editorSettings.tempo.load (std::memory_order_relaxed);

    // The analyser and the meters only copy and measure; bypass and MATCH act only when on.
    const bool feed = feedOn.load (std::memory_order_relaxed);
    // Each switch is read once per block, so a block pushed to the first analyser feed also
    // reaches the second, even if the editor switches the feed off in between.
    const bool measure = metersOn.load (std::memory_order_relaxed);
    const bool match = editorSettings.match.load (std::memory_order_relaxed);
    const bool bypass = editorSettings.bypass.load (std::memory_order_relaxed);
    // Switches that are off do not suffice for the short path: the listening stage must also
    // report itself idle, so the full path goes on until it does.
    if (! (feed || measure || match || bypass) && listening.isIdle()) // no editor open, as in most of a session
    {
        listening.passThrough();
        runner.process (buffer, transport);
        return;
    }

    // The chain sets its own denormal mode, but the listening stage does arithmetic outside the
    // chain.
    juce::ScopedNoDenormals noDenormals;
    // The chain works in place, so the unprocessed signal has to be copied before it runs.
    if (feed)
        preFeed.push (buffer.getArrayOfReadPointers(), channels, numSamples);

    // The input's loudness matters only to MATCH; the output's also to the meters.
    if (listening.before (buffer, channels, numSamples, bypass, match))
        runner.process (buffer, transport);
    // Runs even when before() returned false and the chain was skipped, so the two calls stay
    // paired on this path.
    listening.after (buffer, channels, numSamples, match, measure);

    if (feed)
        postFeed.push (buffer.getArrayOfReadPointers(), channels, numSamples);
}

void CorvaneProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    hostBypassed.store (true, std::memory_order_relaxed);
    juce::AudioProcessor::processBlockBypassed (buffer, midi);
}

double CorvaneProcessor::getTailLengthSeconds() const { return 8.0; }
bool CorvaneProcessor::acceptsMidi() const { return false; }
bool CorvaneProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* CorvaneProcessor::createEditor()
{
    // Applied before the editor is built, so its controls start from the values the hook has set.
    runParameterHookOnce();
    return new CorvaneEditor (*this);
}

bool CorvaneProcessor::hasEditor() const { return true; }

// The programs are the factory presets in table order (their banks one after another).
int CorvaneProcessor::getNumPrograms() { return (int) getFactoryPresets().size(); }

// The factory preset the current one is, by name; the first while a user preset is current.
// A function of the state alone: a host that restores a session together with the program it
// read back then asks for the program it already has, and nothing is reloaded.
int CorvaneProcessor::getCurrentProgram()
{
    const auto name = presetManager.getCurrentPresetName();
    const auto& presets = getFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;
    return 0;
}

// A host's preset menu: loads the factory preset, which the editor then shows.
void CorvaneProcessor::setCurrentProgram (int index)
{
    const auto& presets = getFactoryPresets();
    // An index outside the table is ignored and the current preset stays.
    if (juce::isPositiveAndBelow (index, (int) presets.size()))
        presetManager.loadPreset (presets[(size_t) index].name);
}

const juce::String CorvaneProcessor::getProgramName (int index)
{
    const auto& presets = getFactoryPresets();
    return juce::isPositiveAndBelow (index, (int) presets.size()) ? presets[(size_t) index].name : juce::String();
}

// Factory presets keep their names.
void CorvaneProcessor::changeProgramName (int, const juce::String&) {}

void CorvaneProcessor::handleAsyncUpdate()
{
    // Several name changes in quick succession merge into one notification, as the async updater
    // keeps a single pending update.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void CorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto compare = compareSlots.createXml();
    // One "EDITOR" child holds the editor's settings and its window size.
    const auto editor = editorSettings.createXml();
    // The size's attributes share one element with the editor settings, so their names must not
    // clash with "analyser", "match", "bypass" or "tempo". Restoring hands that same element to
    // both objects.
    if (const auto size = editorSize.createXml())
        for (int i = 0; i < size->getNumAttributes(); ++i)
            editor->setAttribute (size->getAttributeName (i), size->getAttributeValue (i));
    presetManager.writeState (destData, compare.get(), editor.get());
}

void CorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool CorvaneProcessor::restoreState (const void* data, int sizeInBytes)
{
    std::unique_ptr<juce::XmlElement> compare, editor;
    // The preset manager decides first. If it refuses the block, the compare slots, editor
    // settings and window size stay untouched.
    if (! presetManager.restoreState (data, sizeInBytes, &compare, &editor))
        return false;
    compareSlots.restore (compare.get());
    editorSettings.restore (editor.get());
    editorSize.restore (editor.get());
    return true;
}

MeterReading CorvaneProcessor::takeMeterReading() noexcept
{
    return runner.takeMeters();
}

bool CorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void CorvaneProcessor::setUpForWrapper (int channels, const juce::String& startPreset)
{
    // One channel means mono; any other count is treated as stereo.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    setBusesLayout (layout);
    presetManager.loadPreset (startPreset);
}

int CorvaneProcessor::applyParameterText (juce::AudioProcessorValueTreeState& state, const juce::String& text)
{
    int applied = 0;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", {}))
    {
        // The split is at the first equals sign. A token without one has an empty value text,
        // which reads as 0.
        const int eq = token.indexOfChar ('=');
        const auto name = (eq < 0 ? token : token.substring (0, eq)).trim();
        const auto valueText = eq < 0 ? juce::String() : token.substring (eq + 1).trim();

        auto* param = state.getParameter (name);
        if (name.isEmpty() || param == nullptr)
            continue;

        // The framework's number reader overflows an int on an exponent of ten or more
        // digits; such a number lies beyond every range and counts as infinite.
        const int e = valueText.indexOfAnyOf ("eE");
        // Signs and leading zeros are dropped before counting, so "1e0000000012" has two exponent
        // digits and is read normally, while "1e12345678901" has eleven and is not.
        const auto exponentDigits = e < 0 ? juce::String()
                                          : valueText.substring (e + 1).trimCharactersAtStart ("+-").initialSectionContainingOnly ("0123456789").trimCharactersAtStart ("0");
        auto value = exponentDigits.length() > 9 ? std::numeric_limits<double>::infinity() : valueText.getDoubleValue();
        if (! std::isfinite (value))
            value = 0.0;
        // Keeps the cast to float finite: 1e200 fits a double but not a float, so it becomes 1e30
        // and then snaps to the top of the range. An infinite value was already turned into 0
        // above.
        value = juce::jlimit (-1.0e30, 1.0e30, value);

        const auto& range = param->getNormalisableRange();
        // Snapping brings the value into the range and onto its step before normalising, since the
        // host expects a number from 0 to 1.
        const auto snapped = range.snapToLegalValue ((float) value);
        param->setValueNotifyingHost (range.convertTo0to1 (snapped));
        ++applied;
    }
    return applied;
}

void CorvaneProcessor::runParameterHookOnce()
{
    // The claim succeeds once per process, so a second instance, or an editor opened again, leaves
    // the parameters alone.
    if (claimParameterHook())
        applyParameterText (apvts, startupParameterText());
}
} // namespace corvane

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new corvane::CorvaneProcessor();
}
