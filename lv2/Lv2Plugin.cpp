/*
 * Exposes the processor to LV2 hosts as a stereo and a mono plugin, through a descriptor whose C
 * callbacks forward to a Plugin object. Each run reads the transport from the control port, folds
 * moved ports into the current values, copies input to output, processes there in place and writes
 * the meters. The engine is bound to the current values rather than to the processor's parameters,
 * so save first brings the parameters up to date and restore copies them back the other way. State
 * calls and audio blocks share those values, the last applied port values and a flag for a fresh
 * restore, all held in atomics.
 */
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
#include <utility>

#include "engine/EngineConstants.h"
#include "engine/TempoSync.h"
#include "presets/FactoryPresets.h"

namespace corvane::lv2
{
namespace
{
bool isFactoryPreset (const juce::String& name)
{
    for (const auto& preset : getFactoryPresets())
        if (preset.name == name)
            return true;
    return false;
}

// Ports are compared by bit pattern, not as floats: a NaN never equals itself, so a port resting
// on NaN would otherwise look moved in every block.
uint32_t bitsOf (const float* port) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, port, sizeof bits);
    return bits;
}
} // namespace

// Pointers to members let one loop fill the whole struct. LV2 reserves URID 0 as invalid, so the
// other methods can test for it to learn that no map was given.
Plugin::Urids::Urids (const LV2_URID_Map* map)
{
    // clang-format off
    const std::pair<LV2_URID Urids::*, const char*> uris[] {
        { &Urids::atomBlank, LV2_ATOM__Blank }, { &Urids::atomObject, LV2_ATOM__Object },
        { &Urids::atomFloat, LV2_ATOM__Float }, { &Urids::atomDouble, LV2_ATOM__Double },
        { &Urids::atomInt, LV2_ATOM__Int }, { &Urids::atomLong, LV2_ATOM__Long },
        { &Urids::atomString, LV2_ATOM__String }, { &Urids::atomChunk, LV2_ATOM__Chunk },
        { &Urids::timePosition, LV2_TIME__Position }, { &Urids::timeBeatsPerMinute, LV2_TIME__beatsPerMinute },
        { &Urids::timeSpeed, LV2_TIME__speed }, { &Urids::timeBeat, LV2_TIME__beat },
        { &Urids::timeBeatUnit, LV2_TIME__beatUnit }, { &Urids::timeBar, LV2_TIME__bar },
        { &Urids::timeBarBeat, LV2_TIME__barBeat }, { &Urids::timeBeatsPerBar, LV2_TIME__beatsPerBar },
        { &Urids::stateKey, stateKeyUri }, { &Urids::presetNameKey, presetNameKeyUri },
    };
    // clang-format on
    // Without a map (the simplest command-line hosts) every URID stays 0: no transport, no state.
    for (const auto& [urid, uri] : uris)
        this->*urid = map != nullptr ? map->map (map->handle, uri) : (LV2_URID) 0;
}

// The preset is loaded before the raw values are read, so the current values start from it. The
// runner is handed pointers to the elements of that array, which must therefore stay where they
// are for as long as the processor lives.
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
    BlockRunner::Values values;
    for (size_t i = 0; i < (size_t) numParameterPorts; ++i)
    {
        parameters[i] = state.getParameter (parameterTable()[i].id);
        current[i] = state.getRawParameterValue (parameterTable()[i].id)->load();
        values.push_back (&current[i]);
    }
    // The engine runs on the ports' values, not on the parameters.
    processor->getRunner().bind (values);

    // Every connected port counts as moved on the first block.
    parameterPorts.fill (&unconnectedPort);
    // An unconnected port reads back exactly these bits and so never counts as moved.
    lastPortBits.fill (bitsOf (&unconnectedPort));
    // NaN is unequal to every number, so a save before the first block takes each finite port
    // value as new.
    for (auto& v : appliedPortValues)
        v.store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
}

Plugin::~Plugin()
{
    // The processor goes before any member is destroyed, because its runner was bound to pointers
    // into the current values.
    processor.reset();
}

// Only stores pointers; the data behind them is read later. Parameter ports come first in the
// numbering, so the port number is also the parameter's index.
void Plugin::connect (uint32_t port, void* data) noexcept
{
    if (port < numParameterPorts)
    {
        // With a stand-by value behind a null pointer, portsMoved and applyPorts can read every
        // port without a check.
        parameterPorts[port] = data != nullptr ? static_cast<const float*> (data) : &unconnectedPort;
        portsReconnected = true;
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

    // Counted from the first audio port, inputs come before outputs: in stereo 0 and 1 are inputs
    // and 2 and 3 outputs, in mono 0 is the input and 1 the output. Higher numbers connect
    // nothing.
    const auto audio = port - firstAudioPort;
    if (audio < (uint32_t) channels)
        inputs[audio] = static_cast<const float*> (data);
    else if (audio < 2u * (uint32_t) channels)
        outputs[audio - (uint32_t) channels] = static_cast<float*> (data);
}

// run relies on the preparation made here, with the rate and block size fixed at construction.
void Plugin::activate()
{
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
}

void Plugin::run (uint32_t numSamples) noexcept
{
    // Written before any return, so the host gets it even from a run without samples or audio
    // buffers.
    if (latency != nullptr)
        *latency = 0.0f;

    // Transport and ports are taken in before the buffer check, so a change that arrives with an
    // empty block is not lost.
    readTransport();
    applyPorts();

    for (int c = 0; c < channels; ++c)
    {
        if (inputs[(size_t) c] == nullptr || outputs[(size_t) c] == nullptr)
            return;
        // The engine works in place on the outputs, so the input has to be there first, unless the
        // host gave one buffer for both.
        if (inputs[(size_t) c] != outputs[(size_t) c])
            std::memcpy (outputs[(size_t) c], inputs[(size_t) c], sizeof (float) * numSamples);
    }

    // The processor's own block path, with the ports' values and the host's transport in
    // place of its parameters and play head.
    if (numSamples > 0 && numSamples <= (uint32_t) INT_MAX)
    {
        // The buffer only refers to the host's memory, so nothing is copied and the pointers are
        // set anew for each block.
        buffer.setDataToReferTo (outputs.data(), channels, (int) numSamples);
        transport.playing = transportPlaying;
        transport.ppq = songPosition;
        processor->getRunner().process (buffer, transport);
        // Carries the position, in quarter notes, through blocks in which the host sends none: 480
        // samples at 120 BPM and 48 kHz add 0.02. A NaN position stays NaN until the host sends a
        // usable one.
        if (transportPlaying)
            songPosition += numSamples * processor->getRunner().getTempo() / (60.0 * sampleRate);
    }

    writeMeters();
}

// Walks the control sequence for time positions. Event times within the block are not used: a
// later event overrides an earlier one, and the result holds for the whole block.
void Plugin::readTransport() noexcept
{
    if (control == nullptr || urids.timePosition == 0)
        return;

    for (const auto* event = lv2_atom_sequence_begin (&control->body);
         ! lv2_atom_sequence_is_end (&control->body, control->atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        // Hosts may type the same object layout as either Object or Blank, so both are accepted.
        if (event->body.type != urids.atomObject && event->body.type != urids.atomBlank)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != urids.timePosition)
            continue;

        const LV2_Atom *bpm = nullptr, *speed = nullptr, *beat = nullptr, *beatUnit = nullptr, *bar = nullptr,
                       *barBeat = nullptr, *beatsPerBar = nullptr;
        // Properties the event lacks leave their pointers null, and each value below is then kept
        // from before. The closing 0 ends the argument list.
        lv2_atom_object_get (object, urids.timeBeatsPerMinute, &bpm, urids.timeSpeed, &speed, urids.timeBeat, &beat,
                             urids.timeBeatUnit, &beatUnit, urids.timeBar, &bar, urids.timeBarBeat, &barBeat,
                             urids.timeBeatsPerBar, &beatsPerBar, 0);

        if (const auto value = numberIn (bpm))
            transport.bpm = *value;
        if (const auto value = numberIn (speed))
            transportPlaying = *value != 0.0;
        // The beat counts in the time signature's note value; the song position in quarters.
        // Some hosts (Ardour) send the bar and the beat in it instead of the running beat.
        auto beats = numberIn (beat);
        // Bars count from 0, so bar 2 with 4 beats to the bar and 1.5 beats into it is beat 9.5.
        // All three numbers are needed; with one missing the position runs on as it was.
        if (! beats.has_value())
            if (const auto b = numberIn (bar), inBar = numberIn (barBeat), perBar = numberIn (beatsPerBar); b && inBar && perBar)
                beats = *b * *perBar + *inBar;
        if (beats.has_value())
        {
            // Without a unit the beat is taken as a quarter. In 6/8, beat 9 becomes 9 * 4 / 8 =
            // 4.5 quarters. A beat that is not finite, or a unit outside 1 to 256, gives NaN,
            // which also keeps a zero unit out of the division.
            const auto unit = numberIn (beatUnit).value_or (4.0);
            songPosition = std::isfinite (*beats) && unit >= 1.0 && unit <= 256.0 ? *beats * 4.0 / unit
                                                                                  : std::numeric_limits<double>::quiet_NaN();
        }
    }
}

// Both type and size are checked before the body is read, so an atom that is null, of another type
// or too short counts as absent, and callers treat it like a property that was never sent.
std::optional<double> Plugin::numberIn (const LV2_Atom* atom) const noexcept
{
    if (atom == nullptr)
        return std::nullopt;
    if (atom->type == urids.atomFloat && atom->size >= sizeof (float))
        return reinterpret_cast<const LV2_Atom_Float*> (atom)->body;
    if (atom->type == urids.atomDouble && atom->size >= sizeof (double))
        return reinterpret_cast<const LV2_Atom_Double*> (atom)->body;
    if (atom->type == urids.atomInt && atom->size >= sizeof (int32_t))
        return reinterpret_cast<const LV2_Atom_Int*> (atom)->body;
    if (atom->type == urids.atomLong && atom->size >= sizeof (int64_t))
        return (double) reinterpret_cast<const LV2_Atom_Long*> (atom)->body;
    return std::nullopt;
}

// Relies on applyPorts having refreshed the layout flag after the last reconnection; the single
// comparison would otherwise read the wrong memory.
bool Plugin::portsMoved() const noexcept
{
    if (portsSideBySide)
        return std::memcmp (parameterPorts[0], lastPortBits.data(), sizeof (lastPortBits)) != 0;

    // XOR leaves a bit set wherever a port differs from its last value, and OR gathers them, so
    // the result is zero only when no port moved.
    uint32_t moved = 0;
    for (size_t i = 0; i < parameterPorts.size(); ++i)
        moved |= bitsOf (parameterPorts[i]) ^ lastPortBits[i];
    return moved != 0;
}

void Plugin::applyPorts() noexcept
{
    if (portsReconnected)
    {
        // The layout is worked out once per reconnection instead of in every block. It holds only
        // if port i lies exactly i floats after port 0, so two ports sharing one address rule it
        // out.
        portsReconnected = false;
        portsSideBySide = true;
        for (size_t i = 1; i < parameterPorts.size(); ++i)
            portsSideBySide = portsSideBySide && parameterPorts[i] == parameterPorts[0] + i;
    }

    // Right after a restore the state's values hold; ports count from what they show now.
    if (keepRestoredValues.load (std::memory_order_relaxed))
    {
        // Recording the ports without touching the current values makes them the new baseline: a
        // restored value then lasts until its own port moves.
        for (size_t i = 0; i < parameterPorts.size(); ++i)
            lastPortBits[i] = bitsOf (parameterPorts[i]);
        for (size_t i = 0; i < parameterPorts.size(); ++i)
            appliedPortValues[i].store (*parameterPorts[i], std::memory_order_relaxed);
        keepRestoredValues.store (false, std::memory_order_relaxed);
        return;
    }

    if (! portsMoved())
        return;

    bool changed = false;
    for (size_t i = 0; i < parameterPorts.size(); ++i)
    {
        const auto bits = bitsOf (parameterPorts[i]);
        // Ports that stayed put must not write: their current value may come from a restore or a
        // preset and differ from what the port shows.
        if (bits == lastPortBits[i])
            continue;
        // Recorded before the finite check, so a NaN or infinity is looked at once and then
        // ignored, with the previous value still in force.
        lastPortBits[i] = bits;
        float v;
        std::memcpy (&v, &bits, sizeof v);
        if (! std::isfinite (v))
            continue;
        appliedPortValues[i].store (v, std::memory_order_relaxed);

        // The value the parameter itself would hold: clamped and snapped to its range.
        const auto* p = parameters[i];
        current[i].store (p->convertFrom0to1 (p->convertTo0to1 (v)), std::memory_order_relaxed);
        changed = true;
    }
    // One notice after the loop, however many ports moved, and none when only unusable values
    // arrived.
    if (changed)
        processor->getRunner().valuesChanged();
}

void Plugin::writeMeters() noexcept
{
    auto& runner = processor->getRunner();
    // While the editor is the one taking readings, the ports get a peek instead.
    const auto reading = editorTakesMeters.load (std::memory_order_relaxed) ? runner.peekMeters() : runner.takeMeters();
    auto decibels = [] (float gain) {
        // Zero has no finite logarithm, so it goes straight to the floor, as does NaN, which fails
        // the comparison. A gain of 0.5 is about -6 dB.
        return gain > 0.0f ? juce::jlimit (meterFloorDb, meterCeilingDb, 20.0f * std::log10 (gain)) : meterFloorDb;
    };

    if (inputLevel != nullptr)
        *inputLevel = decibels (reading.inputPeak);
    if (outputLevel != nullptr)
        *outputLevel = decibels (reading.outputPeak);
    if (gainReduction != nullptr)
        *gainReduction = juce::jlimit (0.0f, gainReductionCeilingDb, reading.gainReduction);
}

// Starts from the values the engine runs on and replaces one only where its port shows something
// no block has applied yet. Until a block has followed a restore, the ports are left out, since
// they may still show values from before it.
std::array<float, (size_t) numParameterPorts> Plugin::valuesAsPortsHoldThem() const noexcept
{
    std::array<float, (size_t) numParameterPorts> values {};
    const bool restored = keepRestoredValues.load (std::memory_order_relaxed);
    for (size_t i = 0; i < values.size(); ++i)
    {
        values[i] = current[i].load (std::memory_order_relaxed);
        // A host's preset menu sets the ports and may save before any block has run.
        if (restored || parameterPorts[i] == nullptr)
            continue;
        // Compared with the raw value last taken from the port, not with the current one, which is
        // clamped and snapped and could differ although the port never moved.
        const float v = *parameterPorts[i];
        if (std::isfinite (v) && v != appliedPortValues[i].load (std::memory_order_relaxed))
            values[i] = parameters[i]->convertFrom0to1 (parameters[i]->convertTo0to1 (v));
    }
    return values;
}

void Plugin::syncParametersTo (const std::array<float, (size_t) numParameterPorts>& values)
{
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        auto* p = parameters[i];
        // Compared in the parameter's own units, so parameters that already match are not set
        // again and send no needless notifications.
        if (p->convertFrom0to1 (p->getValue()) != values[i])
            p->setValueNotifyingHost (p->convertTo0to1 (values[i]));
    }
}

// Stores the processor's whole state as one chunk under a single key. Without a URID for that key
// there is nothing to file it under, hence the error.
LV2_State_Status Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (urids.stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    // Ports reach only the values the processor runs on; the stored tree must hold them too,
    // as the ports show them now, whether or not a block has run since they moved.
    syncParametersTo (valuesAsPortsHoldThem());

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    // The flags promise the host bytes that can be copied as they stand and read back on another
    // machine.
    return store (handle, urids.stateKey, block.getData(), block.getSize(), urids.atomChunk,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// Takes up to two entries: the full state chunk and a preset name. Either may be absent, and
// success is returned even when neither is there.
LV2_State_Status Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (urids.stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0, flags = 0;

    // No block is a preset's state, which carries only its name; a block refused changes nothing.
    bool restoredBlock = false;
    if (const void* block = retrieve (handle, urids.stateKey, &size, &type, &flags); block != nullptr)
    {
        if (type != urids.atomChunk)
            return LV2_STATE_ERR_BAD_TYPE;
        // The size is checked before the cast to int, and a refusal returns before the current
        // values or the flag are touched.
        if (size > (size_t) INT_MAX || ! processor->restoreState (block, (int) size))
            return LV2_STATE_ERR_UNKNOWN;
        restoredBlock = true;
        auto& state = processor->getValueTreeState();
        for (size_t i = 0; i < current.size(); ++i)
            current[i] = state.getRawParameterValue (parameterTable()[i].id)->load();
        processor->getRunner().valuesChanged();
        // The host may leave its ports on values older than the state. This flag makes the next
        // applyPorts take them as a baseline instead of applying them over what was restored.
        keepRestoredValues.store (true, std::memory_order_relaxed);
    }

    // A bundle preset carries its name beside the port values.
    if (const void* name = retrieve (handle, urids.presetNameKey, &size, &type, &flags); name != nullptr && type == urids.atomString)
    {
        const auto* text = static_cast<const char*> (name);
        // Bounded by the stored size, in case the text has no terminator, and by 1024 bytes.
        const auto length = (int) juce::jmin (::strnlen (text, size), (size_t) 1024);
        if (juce::CharPointer_UTF8::isValidString (text, length))
        {
            const auto presetName = juce::String::fromUTF8 (text, length);
            auto& presets = processor->getPresetManager();
            // The host's preset menu: the name alone, its port values to follow. Some hosts
            // (Ardour) keep those values to themselves until the next block and may save the
            // session before it, so the preset's values are taken now; they are the ones the
            // ports will get.
            if (! restoredBlock && isFactoryPreset (presetName))
            {
                // The restore flag is not raised on this path: the host's port values are still to
                // come, and they have to be applied when they do.
                presets.loadPreset (presetName);
                auto& state = processor->getValueTreeState();
                for (size_t i = 0; i < current.size(); ++i)
                    current[i] = state.getRawParameterValue (parameterTable()[i].id)->load();
                processor->getRunner().valuesChanged();
            }
            // Reached for every valid name. After a restored block, or for a name outside the
            // factory list, it is the only effect.
            presets.setCurrentPresetName (presetName);
        }
    }
    return LV2_STATE_SUCCESS;
}

namespace
{
// Picks the block size to prepare for: the host's maximum if it gives a positive one, else its
// nominal size, else 4096, then limited to 32 to 16384. A nominal 256 alone gives 256; a maximum
// of 65536 gives 16384.
int blockSizeOption (const LV2_Options_Option* options, const LV2_URID_Map* map)
{
    int nominal = 0, maximum = 0;
    if (options == nullptr || map == nullptr)
        return 4096;

    const auto intType = map->map (map->handle, LV2_ATOM__Int);
    const auto maxKey = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto nominalKey = map->map (map->handle, LV2_BUF_SIZE__nominalBlockLength);
    // An option with key 0 ends the array. Entries of another type, too small or without a value
    // are passed over.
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

// Searches the null-terminated feature list, which may itself be null. The data pointer is cast
// unchecked, so T must be the type LV2 defines for that URI.
template <typename T>
const T* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<const T*> ((*f)->data);
    return nullptr;
}

Plugin* self (LV2_Handle h) { return static_cast<Plugin*> (h); }

// Returning null tells the host that the instance could not be made. Any URI but the mono one
// gives two channels. The host owns the new object and gives it back through the descriptor's
// cleanup callback.
LV2_Handle instantiate (const LV2_Descriptor* descriptor, double rate, const char*, const LV2_Feature* const* features)
{
    const auto* map = findFeature<LV2_URID_Map> (features, LV2_URID__map);
    if (! isSupportedSampleRate (rate))
        return nullptr;
    const int channels = std::strcmp (descriptor->URI, monoUri) == 0 ? 1 : 2;
    const auto* options = findFeature<LV2_Options_Option> (features, LV2_OPTIONS__options);
    return new Plugin (rate, channels, map, blockSizeOption (options, map));
}

const void* extensionData (const char* uri)
{
    // Static, because the host goes on using the pointer after this call. The lambdas capture
    // nothing, so they convert to the plain C function pointers LV2 expects.
    static const LV2_State_Interface state {
        [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) { return self (h)->save (store, handle); },
        [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) { return self (h)->restore (retrieve, handle); }
    };
    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

LV2_Descriptor makeDescriptor (const char* uri)
{
    // The order is fixed by LV2's struct: URI, instantiate, connect port, activate, run,
    // deactivate, cleanup, extension data. Deactivate does nothing, and cleanup deletes the
    // object.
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

// Hosts count up from index 0 until they get null. Both descriptors are static, so the pointers
// stay valid while the library is loaded.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const LV2_Descriptor stereo = corvane::lv2::makeDescriptor (corvane::lv2::stereoUri);
    static const LV2_Descriptor mono = corvane::lv2::makeDescriptor (corvane::lv2::monoUri);
    return index == 0 ? &stereo : index == 1 ? &mono
                                             : nullptr;
}
