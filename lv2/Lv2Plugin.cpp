#include "lv2/Lv2Plugin.h"

// The header's own code trips the warning; it is not ours to change.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/EngineConstants.h"
#include "engine/TempoSync.h"

namespace corvane::lv2
{
Plugin::Urids::Urids (const LV2_URID_Map* map)
{
    // Without a map (the simplest command-line hosts) every URID stays 0: no transport, no state.
    auto m = [map] (const char* uri) { return map != nullptr ? map->map (map->handle, uri) : (LV2_URID) 0; };
    atomBlank = m (LV2_ATOM__Blank);
    atomObject = m (LV2_ATOM__Object);
    atomFloat = m (LV2_ATOM__Float);
    atomDouble = m (LV2_ATOM__Double);
    atomInt = m (LV2_ATOM__Int);
    atomLong = m (LV2_ATOM__Long);
    atomString = m (LV2_ATOM__String);
    atomChunk = m (LV2_ATOM__Chunk);
    timePosition = m (LV2_TIME__Position);
    timeBeatsPerMinute = m (LV2_TIME__beatsPerMinute);
    stateKey = m (stateKeyUri);
    presetNameKey = m (presetNameKeyUri);
}

Plugin::Plugin (double rate, int numChannels, const LV2_URID_Map* map, int maxBlockSize)
    : processor (std::make_unique<CorvaneProcessor>()),
      channels (numChannels),
      sampleRate (rate),
      blockSize (maxBlockSize),
      urids (map)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);

    // A new instance runs on its ports' defaults, the start preset; its name must say so even
    // when the start-up hook named another preset, which only the port defaults could apply.
    processor->getPresetManager().loadPreset (startPresetName);

    auto& state = processor->getValueTreeState();
    for (size_t i = 0; i < (size_t) numParameterPorts; ++i)
    {
        parameters[i] = state.getParameter (parameterTable()[i].id);
        current[i] = state.getRawParameterValue (parameterTable()[i].id)->load();
    }
    // Every port counts as moved on the first block.
    lastPortValues.fill (std::numeric_limits<float>::quiet_NaN());
}

Plugin::~Plugin()
{
    processor.reset();
}

void Plugin::connect (uint32_t port, void* data) noexcept
{
    if (port < numParameterPorts)
    {
        parameterPorts[port] = static_cast<const float*> (data);
        return;
    }

    switch (port)
    {
        case controlPort: control = static_cast<const LV2_Atom_Sequence*> (data); return;
        case latencyPort: latency = static_cast<float*> (data); return;
        case inputLevelPort: inputLevel = static_cast<float*> (data); return;
        case outputLevelPort: outputLevel = static_cast<float*> (data); return;
        case gainReductionPort: gainReduction = static_cast<float*> (data); return;
        default: break;
    }

    const auto audio = port - firstAudioPort;
    if (audio < (uint32_t) channels)
        inputs[audio] = static_cast<const float*> (data);
    else if (audio < 2u * (uint32_t) channels)
        outputs[audio - (uint32_t) channels] = static_cast<float*> (data);
}

void Plugin::activate()
{
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
}

void Plugin::run (uint32_t numSamples) noexcept
{
    if (latency != nullptr)
        *latency = 0.0f;

    readTransport();
    applyPorts();

    for (int c = 0; c < channels; ++c)
    {
        if (inputs[(size_t) c] == nullptr || outputs[(size_t) c] == nullptr)
            return;
        if (inputs[(size_t) c] != outputs[(size_t) c])
            std::memcpy (outputs[(size_t) c], inputs[(size_t) c], sizeof (float) * numSamples);
    }

    // The processor's own block, with the ports' values and the host's tempo in place of
    // its parameters and play head.
    if (numSamples > 0 && numSamples <= (uint32_t) INT_MAX)
    {
        const juce::ScopedNoDenormals noDenormals;
        if (const auto changes = valueChanges.load (std::memory_order_acquire); changes != gatheredChanges)
        {
            gatheredChanges = changes;
            const auto& table = parameterTable();
            for (size_t i = 0; i < current.size(); ++i)
                table[i].field.write (settings, current[i].load (std::memory_order_relaxed));
        }
        settings.bpm = hostTempo.has_value() ? sanitiseTempo (*hostTempo) : ChainSettings().bpm;
        processor->hostBpm.store (settings.bpm, std::memory_order_relaxed);

        buffer.setDataToReferTo (outputs.data(), channels, (int) numSamples);
        processor->getChain().process (buffer, settings);
    }

    writeMeters();
}

void Plugin::readTransport() noexcept
{
    if (control == nullptr || urids.timePosition == 0)
        return;

    for (const auto* event = lv2_atom_sequence_begin (&control->body);
         ! lv2_atom_sequence_is_end (&control->body, control->atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        if (event->body.type != urids.atomObject && event->body.type != urids.atomBlank)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != urids.timePosition)
            continue;

        const LV2_Atom* bpm = nullptr;
        lv2_atom_object_get (object, urids.timeBeatsPerMinute, &bpm, 0);
        if (bpm == nullptr)
            continue;

        double value = 0.0;
        if (bpm->type == urids.atomFloat && bpm->size >= sizeof (float))
            value = reinterpret_cast<const LV2_Atom_Float*> (bpm)->body;
        else if (bpm->type == urids.atomDouble && bpm->size >= sizeof (double))
            value = reinterpret_cast<const LV2_Atom_Double*> (bpm)->body;
        else if (bpm->type == urids.atomInt && bpm->size >= sizeof (int32_t))
            value = reinterpret_cast<const LV2_Atom_Int*> (bpm)->body;
        else if (bpm->type == urids.atomLong && bpm->size >= sizeof (int64_t))
            value = (double) reinterpret_cast<const LV2_Atom_Long*> (bpm)->body;
        else
            continue;

        hostTempo = value;
    }
}

void Plugin::applyPorts() noexcept
{
    // Right after a restore the state's values hold; ports count from what they show now.
    if (keepRestoredValues)
    {
        keepRestoredValues = false;
        for (size_t i = 0; i < parameterPorts.size(); ++i)
            if (parameterPorts[i] != nullptr)
                lastPortValues[i] = *parameterPorts[i];
        return;
    }

    for (size_t i = 0; i < parameterPorts.size(); ++i)
    {
        if (parameterPorts[i] == nullptr)
            continue;
        const float v = *parameterPorts[i];
        if (v == lastPortValues[i] || ! std::isfinite (v))
            continue;
        lastPortValues[i] = v;

        // The value the parameter itself would hold: clamped and snapped to its range.
        const auto* p = parameters[i];
        current[i].store (p->convertFrom0to1 (p->convertTo0to1 (v)), std::memory_order_relaxed);
        valueChanges.fetch_add (1, std::memory_order_release);
    }
}

void Plugin::writeMeters() noexcept
{
    auto& chain = processor->getChain();
    const bool shared = editorTakesMeters.load (std::memory_order_relaxed);
    auto take = [shared] (std::atomic<float>& meter) { return shared ? meter.load() : meter.exchange (0.0f); };
    auto decibels = [] (float gain) {
        return gain > 0.0f ? juce::jlimit (meterFloorDb, meterCeilingDb, 20.0f * std::log10 (gain)) : meterFloorDb;
    };

    const float in = take (chain.inputPeak);
    const float out = take (chain.outputPeak);
    const float reduction = take (chain.gainReduction);
    if (inputLevel != nullptr)
        *inputLevel = decibels (in);
    if (outputLevel != nullptr)
        *outputLevel = decibels (out);
    if (gainReduction != nullptr)
        *gainReduction = juce::jlimit (0.0f, gainReductionCeilingDb, reduction);
}

void Plugin::syncParametersToValues()
{
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        auto* p = parameters[i];
        const float target = current[i].load (std::memory_order_relaxed);
        if (p->convertFrom0to1 (p->getValue()) != target)
            p->setValueNotifyingHost (p->convertTo0to1 (target));
    }
}

LV2_State_Status Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (urids.stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    // Ports reach only the values the processor runs on; the stored tree must hold them too.
    syncParametersToValues();

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    return store (handle, urids.stateKey, block.getData(), block.getSize(), urids.atomChunk,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (urids.stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0, flags = 0;

    // No block is a preset's state, which carries only its name; a block refused changes nothing.
    if (const void* block = retrieve (handle, urids.stateKey, &size, &type, &flags); block != nullptr)
    {
        if (type != urids.atomChunk)
            return LV2_STATE_ERR_BAD_TYPE;
        if (size > (size_t) INT_MAX || ! processor->restoreState (block, (int) size))
            return LV2_STATE_ERR_UNKNOWN;
        auto& state = processor->getValueTreeState();
        for (size_t i = 0; i < current.size(); ++i)
            current[i] = state.getRawParameterValue (parameterTable()[i].id)->load();
        valueChanges.fetch_add (1, std::memory_order_release);
        keepRestoredValues = true;
    }

    // A bundle preset carries its name beside the port values.
    if (const void* name = retrieve (handle, urids.presetNameKey, &size, &type, &flags); name != nullptr && type == urids.atomString)
    {
        const auto* text = static_cast<const char*> (name);
        const auto length = (int) juce::jmin (::strnlen (text, size), (size_t) 1024);
        if (juce::CharPointer_UTF8::isValidString (text, length))
            processor->getPresetManager().setCurrentPresetName (juce::String::fromUTF8 (text, length));
    }
    return LV2_STATE_SUCCESS;
}

namespace
{
int blockSizeOption (const LV2_Options_Option* options, const LV2_URID_Map* map)
{
    int nominal = 0, maximum = 0;
    if (options == nullptr || map == nullptr)
        return 4096;

    const auto intType = map->map (map->handle, LV2_ATOM__Int);
    const auto maxKey = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto nominalKey = map->map (map->handle, LV2_BUF_SIZE__nominalBlockLength);
    for (const auto* o = options; o->key != 0; ++o)
    {
        if (o->type != intType || o->size < sizeof (int32_t) || o->value == nullptr)
            continue;
        const auto value = *static_cast<const int32_t*> (o->value);
        if (o->key == maxKey)
            maximum = value;
        else if (o->key == nominalKey)
            nominal = value;
    }
    // Longer blocks than prepared for still run, in slices.
    const int size = maximum > 0 ? maximum : nominal > 0 ? nominal
                                                         : 4096;
    return juce::jlimit (32, 16384, size);
}

template <typename T>
const T* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<const T*> ((*f)->data);
    return nullptr;
}

Plugin* self (LV2_Handle h) { return static_cast<Plugin*> (h); }

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double rate, const char*, const LV2_Feature* const* features)
{
    const auto* map = findFeature<LV2_URID_Map> (features, LV2_URID__map);
    if (! isSupportedSampleRate (rate) || parameterTable().size() != numParameterPorts)
        return nullptr;
    const int channels = std::strcmp (descriptor->URI, monoUri) == 0 ? 1 : 2;
    const auto* options = findFeature<LV2_Options_Option> (features, LV2_OPTIONS__options);
    return new Plugin (rate, channels, map, blockSizeOption (options, map));
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state {
        [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) { return self (h)->save (store, handle); },
        [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) { return self (h)->restore (retrieve, handle); }
    };
    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

LV2_Descriptor makeDescriptor (const char* uri)
{
    return {
        uri,
        instantiate,
        [] (LV2_Handle h, uint32_t port, void* data) { self (h)->connect (port, data); },
        [] (LV2_Handle h) { self (h)->activate(); },
        [] (LV2_Handle h, uint32_t n) { self (h)->run (n); },
        [] (LV2_Handle) {},
        [] (LV2_Handle h) { delete self (h); },
        extensionData
    };
}
} // namespace
} // namespace corvane::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const LV2_Descriptor stereo = corvane::lv2::makeDescriptor (corvane::lv2::stereoUri);
    static const LV2_Descriptor mono = corvane::lv2::makeDescriptor (corvane::lv2::monoUri);
    return index == 0 ? &stereo : index == 1 ? &mono
                                             : nullptr;
}
