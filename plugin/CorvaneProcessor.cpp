#include "plugin/CorvaneProcessor.h"

#include <limits>

#include "plugin/StartupHooks.h"
#include "engine/TempoSync.h"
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
    hostBpm.store (120.0, std::memory_order_relaxed);

    auto startPreset = startupPresetName();
    if (startPreset.isEmpty())
        startPreset = "Brackwell";
    presetManager.loadPreset (startPreset);
}

CorvaneProcessor::~CorvaneProcessor()
{
    for (const auto& row : parameterTable())
        apvts.removeParameterListener (row.id, this);
}

void CorvaneProcessor::parameterChanged (const juce::String&, float)
{
    parameterChanges.fetch_add (1, std::memory_order_release);
}

const juce::String CorvaneProcessor::getName() const { return "Corvane"; }

void CorvaneProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    chain.prepare (sampleRate, maximumExpectedSamplesPerBlock);
}

void CorvaneProcessor::releaseResources() {}

ChainSettings CorvaneProcessor::gatherSettings() const noexcept
{
    ChainSettings s;
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        table[i].field.write (s, values[i]->load (std::memory_order_relaxed));
    return s;
}

// No arithmetic here that denormals could reach: the chain sets the flush-to-zero mode itself.
void CorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int totalIn = getTotalNumInputChannels();
    const int totalOut = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int ch = totalIn; ch < totalOut; ++ch)
        buffer.clear (ch, 0, numSamples);

    const auto changes = parameterChanges.load (std::memory_order_acquire);
    if (changes != gatheredChanges)
    {
        gatheredChanges = changes;
        blockSettings = gatherSettings();
    }

    double bpm = ChainSettings().bpm;
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto hostTempo = position->getBpm())
                bpm = sanitiseTempo (*hostTempo);

    blockSettings.bpm = bpm;
    hostBpm.store (bpm, std::memory_order_relaxed);

    chain.process (buffer, blockSettings);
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
int CorvaneProcessor::getNumPrograms() { return 1; }
int CorvaneProcessor::getCurrentProgram() { return 0; }
void CorvaneProcessor::setCurrentProgram (int) {}

// Hosts and validators reject an unnamed program, so the single program carries the plug-in's name.
const juce::String CorvaneProcessor::getProgramName (int) { return "Corvane"; }

void CorvaneProcessor::changeProgramName (int, const juce::String&) {}

void CorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto compare = compareSlots.createXml();
    presetManager.writeState (destData, compare.get());
}

void CorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool CorvaneProcessor::restoreState (const void* data, int sizeInBytes)
{
    std::unique_ptr<juce::XmlElement> compare;
    if (! presetManager.restoreState (data, sizeInBytes, &compare))
        return false;
    compareSlots.restore (compare.get());
    return true;
}

MeterReading CorvaneProcessor::takeMeterReading() noexcept
{
    MeterReading reading;
    reading.inputPeak = chain.inputPeak.exchange (0.0f);
    reading.outputPeak = chain.outputPeak.exchange (0.0f);
    reading.gainReduction = chain.gainReduction.exchange (0.0f);
    return reading;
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
