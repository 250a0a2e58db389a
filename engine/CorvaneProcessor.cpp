/*
 * Runs the signal chain as a JUCE audio processor and ties it to the parameter tree, the presets
 * and the saved state. The constructor caches pointers to the parameters' atomic values and then
 * loads a start preset. Each audio block gathers those atomics into one settings record, adds the
 * host's tempo and hands buffer and record to the chain. One environment variable picks the start
 * preset; another sets parameters once per process, when the first editor is created.
 */
#include "engine/CorvaneProcessor.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "presets/PluginState.h"
#include "ui/pages/CorvaneEditor.h"

namespace corvane
{
namespace
{
// Shared by every instance in the process, so a second plug-in instance does not apply the text
// again.
std::atomic<bool> parameterHookDone { false };

juce::String environmentText (const char* name)
{
   #if JUCE_WINDOWS
    return juce::SystemStats::getEnvironmentVariable (name, {});
   #else
    // The framework takes a variable's bytes as UTF-8 unchecked, and its string code runs
    // past the end of a malformed sequence; such a value counts as unset.
    const char* bytes = std::getenv (name);
    if (bytes == nullptr || ! juce::CharPointer_UTF8::isValidString (bytes, (int) std::strlen (bytes)))
        return {};
    return juce::String::fromUTF8 (bytes);
   #endif
}
} // namespace

// Lets one test process go through the hook more than once; the next editor created reads the
// variable afresh.
void resetParameterHookForTests()
{
    parameterHookDone = false;
}

CorvaneProcessor::CorvaneProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "CORVANE", createParameterLayout()),
      presetManager (apvts)
{
    // Slots the loop below does not reach stay null rather than indeterminate.
    values.fill (nullptr);
    const auto& specs = parameterSpecs();
    // Slot i belongs to row i of the specs, and gatherSettings looks values up by ParamIndex, so
    // the two orders must agree. The tree owns the atomics; caching their addresses spares the
    // audio thread a search by string ID.
    for (size_t i = 0; i < specs.size(); ++i)
        values[i] = apvts.getRawParameterValue (specs[i].id);
    // The same 120 that ChainSettings starts with, so a reader before the first block sees the
    // default tempo.
    hostBpm.store (120.0, std::memory_order_relaxed);

    // Read at each construction, unlike the parameter hook. An unset or empty variable falls back
    // to the built-in name.
    auto startPreset = environmentText ("CORVANE_PRESET");
    if (startPreset.isEmpty())
        startPreset = "Brackwell";
    presetManager.loadPreset (startPreset);
}

CorvaneProcessor::~CorvaneProcessor() = default;

const juce::String CorvaneProcessor::getName() const { return "Corvane"; }

void CorvaneProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    chain.prepare (sampleRate, maximumExpectedSamplesPerBlock);
}

void CorvaneProcessor::releaseResources() {}

ChainSettings CorvaneProcessor::gatherSettings() const noexcept
{
    // Starts from the defaults, so whatever is not assigned below keeps them: bpm is 120, playing
    // is true and ppq is NaN.
    ChainSettings s;
    // Each load is atomic by itself but sets no order between parameters. The pointers are not
    // checked here, so the constructor must have found every ID.
    auto flt = [this] (int i) { return values[(size_t) i]->load (std::memory_order_relaxed); };
    auto on = [&] (int i) { return flt (i) > 0.5f; };
    // Rounds to the nearest index instead of truncating, so a choice stored as 2.9999 gives 3, not
    // 2.
    auto idx = [&] (int i) { return (int32_t) std::lround (flt (i)); };

    s.input = flt (ParamIndex::input);
    s.output = flt (ParamIndex::output);
    s.comp = flt (ParamIndex::comp);
    s.compOn = on (ParamIndex::compOn);
    s.eqOn = on (ParamIndex::eqOn);
    s.colorOn = on (ParamIndex::colorOn);
    s.revOn = on (ParamIndex::revOn);
    s.dlyOn = on (ParamIndex::dlyOn);
    s.deessOn = on (ParamIndex::deessOn);
    s.chorusOn = on (ParamIndex::chorusOn);
    s.satOn = on (ParamIndex::satOn);
    s.shortVerbOn = on (ParamIndex::shortVerbOn);
    s.eqConsole = on (ParamIndex::eqConsole);
    s.body = flt (ParamIndex::body);
    s.mud = flt (ParamIndex::mud);
    s.presence = flt (ParamIndex::presence);
    s.air = flt (ParamIndex::air);
    s.bodyFreq = flt (ParamIndex::bodyFreq);
    s.mudFreq = flt (ParamIndex::mudFreq);
    s.presenceFreq = flt (ParamIndex::presenceFreq);
    s.bodyOn = on (ParamIndex::bodyOn);
    s.mudOn = on (ParamIndex::mudOn);
    s.presenceOn = on (ParamIndex::presenceOn);
    s.airOn = on (ParamIndex::airOn);
    s.airFreq = flt (ParamIndex::airFreq);
    s.deess = flt (ParamIndex::deess);
    s.chorus = flt (ParamIndex::chorus);
    s.drive = flt (ParamIndex::drive);
    s.tone = flt (ParamIndex::tone);
    s.shortVerb = flt (ParamIndex::shortVerb);
    s.revReturn = flt (ParamIndex::revReturn);
    s.revPreDelay = flt (ParamIndex::revPreDelay);
    s.revDecay = flt (ParamIndex::revDecay);
    s.revType = idx (ParamIndex::revType);
    s.revWidth = flt (ParamIndex::revWidth);
    s.revSync = on (ParamIndex::revSync);
    s.dlyReturn = flt (ParamIndex::dlyReturn);
    s.dlyTime = idx (ParamIndex::dlyTime);
    s.dlyFeedback = flt (ParamIndex::dlyFeedback);
    s.dlyPingPong = on (ParamIndex::dlyPingPong);
    s.dlyLofi = on (ParamIndex::dlyLofi);
    s.lowCut = flt (ParamIndex::lowCut);
    s.mix = flt (ParamIndex::mix);
    s.highCut = flt (ParamIndex::highCut);
    // The rack's record inherits one struct per effect, so all effects share a single scope; the
    // prefix in each field name keeps them apart.
    s.fx.fxFlangerOn = on (ParamIndex::fxFlangerOn);
    s.fx.fxFlangerSync = on (ParamIndex::fxFlangerSync);
    s.fx.fxFlangerRate = flt (ParamIndex::fxFlangerRate);
    s.fx.fxFlangerDiv = idx (ParamIndex::fxFlangerDiv);
    s.fx.fxFlangerDepth = flt (ParamIndex::fxFlangerDepth);
    s.fx.fxFlangerFeedback = flt (ParamIndex::fxFlangerFeedback);
    s.fx.fxFlangerMix = flt (ParamIndex::fxFlangerMix);
    s.fx.fxChorusOn = on (ParamIndex::fxChorusOn);
    s.fx.fxChorusSync = on (ParamIndex::fxChorusSync);
    s.fx.fxChorusRate = flt (ParamIndex::fxChorusRate);
    s.fx.fxChorusDiv = idx (ParamIndex::fxChorusDiv);
    s.fx.fxChorusDepth = flt (ParamIndex::fxChorusDepth);
    s.fx.fxChorusDelay = flt (ParamIndex::fxChorusDelay);
    s.fx.fxChorusFeedback = flt (ParamIndex::fxChorusFeedback);
    s.fx.fxChorusMix = flt (ParamIndex::fxChorusMix);
    s.fx.fxPhaserOn = on (ParamIndex::fxPhaserOn);
    s.fx.fxPhaserSync = on (ParamIndex::fxPhaserSync);
    s.fx.fxPhaserRate = flt (ParamIndex::fxPhaserRate);
    s.fx.fxPhaserDiv = idx (ParamIndex::fxPhaserDiv);
    s.fx.fxPhaserDepth = flt (ParamIndex::fxPhaserDepth);
    s.fx.fxPhaserFeedback = flt (ParamIndex::fxPhaserFeedback);
    s.fx.fxPhaserFreq = flt (ParamIndex::fxPhaserFreq);
    s.fx.fxPhaserMix = flt (ParamIndex::fxPhaserMix);
    s.fx.fxTremOn = on (ParamIndex::fxTremOn);
    s.fx.fxTremSync = on (ParamIndex::fxTremSync);
    s.fx.fxTremRate = flt (ParamIndex::fxTremRate);
    s.fx.fxTremDiv = idx (ParamIndex::fxTremDiv);
    s.fx.fxTremDepth = flt (ParamIndex::fxTremDepth);
    s.fx.fxTremShape = flt (ParamIndex::fxTremShape);
    s.fx.fxTremStereo = flt (ParamIndex::fxTremStereo);
    s.fx.fxWidenOn = on (ParamIndex::fxWidenOn);
    s.fx.fxWidenWidth = flt (ParamIndex::fxWidenWidth);
    s.fx.fxWidenMonoLow = flt (ParamIndex::fxWidenMonoLow);
    s.fx.fxWidenHaas = flt (ParamIndex::fxWidenHaas);
    s.fx.fxDoublerOn = on (ParamIndex::fxDoublerOn);
    s.fx.fxDoublerMix = flt (ParamIndex::fxDoublerMix);
    s.fx.fxDoublerSpread = flt (ParamIndex::fxDoublerSpread);
    s.fx.fxDoublerDetune = flt (ParamIndex::fxDoublerDetune);
    s.fx.fxDoublerTone = flt (ParamIndex::fxDoublerTone);
    s.fx.fxCrushOn = on (ParamIndex::fxCrushOn);
    s.fx.fxCrushBits = flt (ParamIndex::fxCrushBits);
    s.fx.fxCrushDownsample = flt (ParamIndex::fxCrushDownsample);
    s.fx.fxCrushMix = flt (ParamIndex::fxCrushMix);
    return s;
}

void CorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flushes denormals to zero until the block returns, because decaying tails would otherwise
    // reach numbers that are slow to compute.
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int totalIn = getTotalNumInputChannels();
    // The buffer may hold fewer channels than the layout declares, so the smaller count bounds the
    // clearing.
    const int totalOut = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    // Outputs without a matching input arrive with undefined content: with 1 input and 2 outputs,
    // channel 1 is cleared. The layouts accepted below have equal counts, which leaves this loop
    // nothing to do.
    for (int ch = totalIn; ch < totalOut; ++ch)
        buffer.clear (ch, 0, numSamples);

    auto settings = gatherSettings();

    // Any of the three may be absent: the play head, its position, or a tempo in that position.
    // The default from the fresh record then stands; the last known tempo is not carried over.
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto bpm = position->getBpm())
                settings.bpm = *bpm;

    hostBpm.store (settings.bpm, std::memory_order_relaxed);

    chain.process (buffer, settings);
}

double CorvaneProcessor::getTailLengthSeconds() const { return 8.0; }
bool CorvaneProcessor::acceptsMidi() const { return false; }
bool CorvaneProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* CorvaneProcessor::createEditor()
{
    // Must come before the editor is constructed, so that it opens on the values already applied.
    // These overwrite what the start preset or a restored state had set.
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
    writePluginState (apvts, destData);
}

void CorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    readPluginState (apvts, data, sizeInBytes);
}

bool CorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only mono to mono and stereo to stereo pass. A disabled output is neither set and is
    // refused, and so is mono in with stereo out.
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

// Applies text such as "comp=40, mix=75" and returns how many entries were set. Unknown or empty
// names are skipped without being counted. A name without "=" has an empty value, which reads as
// 0, and still counts.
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
        // Sign and leading zeros are dropped before counting, so "1e0000000005" has one digit and
        // is read normally, while "1e9999999999" has ten and becomes infinite. "1e-9999999999"
        // does too, since the sign is ignored.
        const auto exponentDigits = e < 0 ? juce::String()
                                          : valueText.substring (e + 1).trimCharactersAtStart ("+-")
                                                .initialSectionContainingOnly ("0123456789")
                                                .trimCharactersAtStart ("0");
        auto value = exponentDigits.length() > 9 ? std::numeric_limits<double>::infinity() : valueText.getDoubleValue();
        // An infinite or NaN value becomes 0 rather than an end of the range.
        if (! std::isfinite (value))
            value = 0.0;
        // Keeps the cast to float below within what a float can hold, about 3.4e38.
        value = juce::jlimit (-1.0e30, 1.0e30, value);

        const auto& range = param->getNormalisableRange();
        // Clamps to the range and rounds to its step. On a linear range of 0 to 100 in steps of 1,
        // 42.4 becomes 42 and is passed on as 0.42; 250 becomes 100.
        const auto snapped = range.snapToLegalValue ((float) value);
        param->setValueNotifyingHost (range.convertTo0to1 (snapped));
        ++applied;
    }
    return applied;
}

void CorvaneProcessor::runParameterHookOnce()
{
    // The exchange tests and sets in one step, so of two simultaneous callers just one goes on.
    // The flag is spent even when the variable is unset.
    if (parameterHookDone.exchange (true))
        return;
    applyParameterText (apvts, environmentText ("CORVANE_SET"));
}
} // namespace corvane

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The plug-in wrapper that calls this takes ownership of the processor.
    return new corvane::CorvaneProcessor();
}
