#include "plugin/CorvaneProcessor.h"

#include <limits>

#include "plugin/StartupHooks.h"
#include "presets/FactoryPresets.h"
#include "presets/PluginState.h"
#include "ui/pages/CorvaneEditor.h"

namespace corvane
{
CorvaneProcessor::CorvaneProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "CORVANE", createParameterLayout()),
      presetManager (apvts)
{
    for (const auto& row : parameterTable())
    {
        values.push_back (apvts.getRawParameterValue (row.id));
        apvts.addParameterListener (row.id, this);
    }
    runner.bind (values);

    auto startPreset = startupPresetName();
    if (startPreset.isEmpty())
        startPreset = "Brackwell";
    presetManager.loadPreset (startPreset);
    presetManager.onNameChange = [this] { triggerAsyncUpdate(); };
}

CorvaneProcessor::~CorvaneProcessor()
{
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
    for (int ch = totalIn; ch < totalOut; ++ch)
        buffer.clear (ch, 0, numSamples);

    HostTransport transport;
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
        {
            if (auto hostTempo = position->getBpm())
                transport.bpm = *hostTempo;
            transport.playing = position->getIsPlaying();
            if (auto songPosition = position->getPpqPosition())
                transport.ppq = *songPosition;
        }

    runner.process (buffer, transport);
}

double CorvaneProcessor::getTailLengthSeconds() const { return 8.0; }
bool CorvaneProcessor::acceptsMidi() const { return false; }
bool CorvaneProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* CorvaneProcessor::createEditor()
{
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
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void CorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto compare = compareSlots.createXml();
    const auto editor = editorSize.createXml();
    presetManager.writeState (destData, compare.get(), editor.get());
}

void CorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool CorvaneProcessor::restoreState (const void* data, int sizeInBytes)
{
    std::unique_ptr<juce::XmlElement> compare, editor;
    if (! presetManager.restoreState (data, sizeInBytes, &compare, &editor))
        return false;
    compareSlots.restore (compare.get());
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

int CorvaneProcessor::applyParameterText (juce::AudioProcessorValueTreeState& state, const juce::String& text)
{
    int applied = 0;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", {}))
    {
        const int eq = token.indexOfChar ('=');
        const auto name = (eq < 0 ? token : token.substring (0, eq)).trim();
        const auto valueText = eq < 0 ? juce::String() : token.substring (eq + 1).trim();

        auto* param = state.getParameter (name);
        if (name.isEmpty() || param == nullptr)
            continue;

        // The framework's number reader overflows an int on an exponent of ten or more
        // digits; such a number lies beyond every range and counts as infinite.
        const int e = valueText.indexOfAnyOf ("eE");
        const auto exponentDigits = e < 0 ? juce::String()
                                          : valueText.substring (e + 1).trimCharactersAtStart ("+-").initialSectionContainingOnly ("0123456789").trimCharactersAtStart ("0");
        auto value = exponentDigits.length() > 9 ? std::numeric_limits<double>::infinity() : valueText.getDoubleValue();
        if (! std::isfinite (value))
            value = 0.0;
        value = juce::jlimit (-1.0e30, 1.0e30, value);

        const auto& range = param->getNormalisableRange();
        const auto snapped = range.snapToLegalValue ((float) value);
        param->setValueNotifyingHost (range.convertTo0to1 (snapped));
        ++applied;
    }
    return applied;
}

void CorvaneProcessor::runParameterHookOnce()
{
    if (claimParameterHook())
        applyParameterText (apvts, startupParameterText());
}
} // namespace corvane

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new corvane::CorvaneProcessor();
}
