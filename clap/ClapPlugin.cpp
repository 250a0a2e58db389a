/*
 * Carries audio, parameter values and state between a CLAP host and the wrapped CorvaneProcessor.
 * Values from the host go into current, which the engine is bound to, and are marked in fromHost
 * until onMainThread passes them to the processor's parameters. Edits go the other way: the
 * parameter listener writes current and marks toHost, and process or flush sends the marks out as
 * events. The atomic flags are what the audio and main threads share. The constructor fills the
 * function table, init looks up the host's extensions, and activate has to prepare the engine
 * before process runs.
 */
#include "clap/ClapPlugin.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "CorvaneVersion.h"
#include "engine/TempoSync.h"

namespace corvane::clap
{
namespace
{
// Relies on the constructor having stored this in plugin_data; the static callbacks have no other
// way to their instance.
Plugin& self (const clap_plugin_t* p) { return *static_cast<Plugin*> (p->plugin_data); }

// Gives null when the host doesn't offer the extension, so the stored pointers have to be tested
// before use.
template <typename T>
const T* hostExtension (const clap_host_t* host, const char* id)
{
    return host != nullptr && host->get_extension != nullptr ? static_cast<const T*> (host->get_extension (host, id)) : nullptr;
}

void copyString (char* dest, size_t size, const juce::String& text)
{
    if (size == 0)
        return;
    // Cut on a character boundary: a host shows the bytes as UTF-8.
    auto utf8 = text.toUTF8();
    // Keeps one byte for the terminator, then steps back while the first byte left out is a UTF-8
    // continuation byte. With size 5 and "abcé" (5 bytes), n starts at 4, the byte there is the
    // second half of "é", so n drops to 3 and "abc" is copied.
    size_t n = std::min (size - 1, std::strlen (utf8.getAddress()));
    while (n > 0 && n < std::strlen (utf8.getAddress()) && (((uint8_t) utf8.getAddress()[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy (dest, utf8.getAddress(), n);
    dest[n] = '\0';
}
} // namespace

Plugin::Plugin (const clap_host_t* hostIn, int numChannels)
    : host (hostIn),
      processor (std::make_unique<CorvaneProcessor>()),
      channels (numChannels)
{
    // The loops below index the table up to numParams, so both must have the same length.
    jassert (parameterTable().size() == numParams);

    plugin.desc = &descriptor (channels);
    plugin.plugin_data = this;
    // The host's extensions are fetched here and not in the constructor, because CLAP forbids
    // calling the host before init.
    plugin.init = [] (const clap_plugin_t* p)
    {
        auto& s = self (p);
        s.hostParams = hostExtension<clap_host_params_t> (s.host, CLAP_EXT_PARAMS);
        s.hostThreadCheck = hostExtension<clap_host_thread_check_t> (s.host, CLAP_EXT_THREAD_CHECK);
        s.hostTimers = hostExtension<clap_host_timer_support_t> (s.host, CLAP_EXT_TIMER_SUPPORT);
        s.hostState = hostExtension<clap_host_state_t> (s.host, CLAP_EXT_STATE);
        s.hostGui = hostExtension<clap_host_gui_t> (s.host, CLAP_EXT_GUI);
        return true;
    };
    // Frees the whole instance, including the function table the host has been calling through, so
    // p is dead afterwards.
    plugin.destroy = [] (const clap_plugin_t* p) { delete &self (p); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t, uint32_t maxFrames) { return self (p).activate (rate, maxFrames); };
    plugin.deactivate = [] (const clap_plugin_t* p) { self (p).deactivate(); };
    plugin.start_processing = [] (const clap_plugin_t*) { return true; };
    plugin.stop_processing = [] (const clap_plugin_t*) {};
    plugin.reset = [] (const clap_plugin_t* p) { self (p).reset(); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process) { return self (p).process (process); };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return self (p).extension (id); };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { self (p).onMainThread(); };

    // Runs before the loop below, so the defaults taken there are the values this setup leaves
    // behind.
    processor->setUpForWrapper (channels, startPresetName);

    auto& state = processor->getValueTreeState();
    for (size_t i = 0; i < numParams; ++i)
    {
        parameters[i] = state.getParameter (parameterTable()[i].id);
        defaults[i] = state.getRawParameterValue (parameterTable()[i].id)->load();
        current[i] = defaults[i];
        // Added after current holds its value, so a callback never compares against an unset one.
        parameters[i]->addListener (this);
        // Stores addresses, in table order. The elements of current must therefore stay where they
        // are for as long as the engine runs.
        boundValues.push_back (&current[i]);
    }
    // The engine runs on this instance's values, not on the processor's parameters.
    processor->getRunner().bind (boundValues);
}

bool Plugin::isMainThread() const noexcept
{
    // Without the thread-check extension the answer is true, so the guards that use this let the
    // call through.
    return hostThreadCheck == nullptr || hostThreadCheck->is_main_thread (host);
}

bool Plugin::activate (double rate, uint32_t maxFrames)
{
    // The engine prepares for any finite rate it can design filters for; the renderer takes
    // the same range.
    if (! std::isfinite (rate) || rate < 1000.0 || rate > 1.0e6 || ! isMainThread())
        return false;
    sampleRate = rate;
    // A maximum of 0 is taken as 4096; other values are held to 32..16384, so 16 becomes 32 and
    // 100000 becomes 16384.
    blockSize = (int) juce::jlimit<uint32_t> (32, 16384, maxFrames == 0 ? 4096 : maxFrames);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return true;
}

void Plugin::deactivate()
{
    processor->releaseResources();
}

void Plugin::reset() noexcept
{
    // Resets the engine only; the parameter values in current stay as they are.
    processor->getRunner().reset();
}

int Plugin::indexOf (clap_id id) const noexcept
{
    // The ids are computed once, on the first call, and shared by all instances. Positions match
    // the parameter table, so the result indexes current, fromHost and toHost as well.
    static const auto ids = []
    {
        std::array<clap_id, numParams> table {};
        for (size_t i = 0; i < numParams; ++i)
            table[i] = parameterId (parameterTable()[i].id);
        return table;
    }();
    for (size_t i = 0; i < numParams; ++i)
        if (ids[i] == id)
            return (int) i;
    return -1;
}

void Plugin::setFromHost (size_t index, double value) noexcept
{
    if (! std::isfinite (value))
        return;
    // The value the parameter itself would hold: clamped and snapped to its range.
    const auto* p = parameters[index];
    const float v = p->convertFrom0to1 (p->convertTo0to1 ((float) value));
    // A repeated value ends here, so it neither disturbs the engine nor wakes the main thread.
    if (current[index].load (std::memory_order_relaxed) == v)
        return;
    current[index].store (v, std::memory_order_relaxed);
    processor->getRunner().valuesChanged();
    fromHost[index].store (true, std::memory_order_relaxed);
    // Only the first change since the last onMainThread asks for a callback: ten changes in one
    // block make one request. The release pairs with the acquire there, so the main thread sees
    // the value and the mark stored above.
    if (! anyFromHost.exchange (true, std::memory_order_release))
        host->request_callback (host);
}

void Plugin::handleEvent (const clap_event_header_t* header) noexcept
{
    // Type numbers have meaning only within their event space, so events from other spaces must
    // not reach the comparisons below.
    if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;
    // The size is checked before the cast, so a shorter event is not read past its end.
    if (header->type == CLAP_EVENT_PARAM_VALUE && header->size >= sizeof (clap_event_param_value_t))
    {
        const auto* e = reinterpret_cast<const clap_event_param_value_t*> (header);
        if (const auto index = indexOf (e->param_id); index >= 0)
            setFromHost ((size_t) index, e->value);
    }
    else if (header->type == CLAP_EVENT_TRANSPORT && header->size >= sizeof (clap_event_transport_t))
    {
        readTransport (reinterpret_cast<const clap_event_transport_t*> (header));
    }
}

void Plugin::readTransport (const clap_event_transport_t* hostTransport) noexcept
{
    // With no transport the last known tempo, position and play state stay in force.
    if (hostTransport == nullptr)
        return;
    // A missing tempo keeps the previous one, while a missing song position is cleared: an old
    // position would be wrong, an old tempo is still a usable guess.
    if ((hostTransport->flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
        transport.bpm = hostTransport->tempo;
    // The song position counts in quarter notes, as the other formats' do.
    if ((hostTransport->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
        transport.ppq = (double) hostTransport->song_pos_beats / (double) CLAP_BEATTIME_FACTOR;
    else
        transport.ppq.reset();
    transport.playing = (hostTransport->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
}

void Plugin::runSlice (uint32_t start, uint32_t length) noexcept
{
    if (length == 0)
        return;
    // Points into the host's output buffers without copying. process has already put the input
    // there, so the engine works in place.
    buffer.setDataToReferTo (outputs.data(), channels, (int) start, (int) length);
    // A slice after an event starts later in the song than the block: the position goes on with
    // it, or the engine would take the cut for a locate.
    auto slice = transport;
    // Adds the slice's offset in quarter notes: at 120 bpm and 48000 Hz, a start of 24000 adds
    // 24000 * 120 / (60 * 48000) = 1. The sum goes into the copy, so transport itself is not moved
    // on with each slice.
    if (slice.ppq.has_value() && start > 0)
        *slice.ppq += (double) start * sanitiseTempo (slice.bpm.value_or (ChainSettings().bpm)) / (60.0 * sampleRate);
    processor->runBlock (buffer, channels, slice);
}

clap_process_status Plugin::process (const clap_process_t* p) noexcept
{
    if (p == nullptr || p->audio_inputs_count < 1 || p->audio_outputs_count < 1)
        return CLAP_PROCESS_ERROR;
    const auto& in = p->audio_inputs[0];
    const auto& out = p->audio_outputs[0];
    // Only 32-bit buffers are accepted. Channels beyond this instance's count are ignored, and the
    // frame limit keeps the casts to int in runSlice in range.
    if (in.data32 == nullptr || out.data32 == nullptr || in.channel_count < (uint32_t) channels
        || out.channel_count < (uint32_t) channels || p->frames_count > (uint32_t) INT_MAX)
        return CLAP_PROCESS_ERROR;

    // Very small floats are treated as zero until process returns, since decaying signals would
    // otherwise slow the arithmetic down.
    const juce::ScopedNoDenormals noDenormals;
    readTransport (p->transport);

    const auto frames = p->frames_count;
    for (int c = 0; c < channels; ++c)
    {
        outputs[(size_t) c] = out.data32[c];
        if (in.data32[c] == nullptr || out.data32[c] == nullptr)
            return CLAP_PROCESS_ERROR;
        // A host may pass the same buffer for input and output; then the samples are already in
        // place, and memcpy must not be given overlapping memory.
        if (in.data32[c] != out.data32[c])
            std::memcpy (out.data32[c], in.data32[c], sizeof (float) * frames);
    }

    // Events take effect at their frame: the block is cut there.
    const auto* events = p->in_events;
    const uint32_t numEvents = events != nullptr ? events->size (events) : 0;
    uint32_t next = 0, start = 0;
    // Each round applies the events due at start, then renders up to the next one. With 512 frames
    // and events at 0, 100, 100 and 300, the slices are 0-100, 100-300 and 300-512, and both
    // events at 100 are applied before the second slice. This relies on the events being sorted by
    // time, as CLAP requires.
    while (start < frames)
    {
        for (; next < numEvents; ++next)
        {
            const auto* e = events->get (events, next);
            if (e != nullptr && e->time > start)
                break;
            handleEvent (e);
        }
        uint32_t end = frames;
        // The lower limit of start + 1 makes sure the loop moves on; the upper one stops an event
        // stamped beyond the block from stretching the slice past the buffers.
        if (next < numEvents)
            if (const auto* e = events->get (events, next); e != nullptr)
                end = juce::jlimit (start + 1, frames, e->time);
        runSlice (start, end - start);
        start = end;
    }
    // Applies what the loop didn't reach: events stamped at or after the block's end, and all
    // events of a block with no frames.
    for (; next < numEvents; ++next)
        handleEvent (events->get (events, next));

    pushEditorChanges (p->out_events);
    return CLAP_PROCESS_CONTINUE;
}

void Plugin::pushEditorChanges (const clap_output_events_t* out) noexcept
{
    // The null test comes first, so without an output list the mark stays set and the edits wait
    // for the next call.
    if (out == nullptr || ! anyToHost.exchange (false, std::memory_order_acquire))
        return;
    for (size_t i = 0; i < numParams; ++i)
    {
        // Reads and clears in one step. An edit arriving after this sets its bit anew and goes out
        // with the next call.
        const auto flags = toHost[i].exchange (0, std::memory_order_acq_rel);
        if (flags == 0)
            continue;
        const auto id = parameterId (parameterTable()[i].id);
        auto gesture = [&] (uint16_t type)
        {
            clap_event_param_gesture_t e {};
            e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
            e.param_id = id;
            out->try_push (out, &e.header);
        };
        // Begin, value and end go out in this order, so a quick click that set all three bits
        // still reaches the host as a value inside a gesture.
        if ((flags & beginPending) != 0)
            gesture (CLAP_EVENT_PARAM_GESTURE_BEGIN);
        // Several edits since the last call become one event carrying the latest value.
        if ((flags & valuePending) != 0)
        {
            clap_event_param_value_t e {};
            e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            e.param_id = id;
            // The four -1 entries are CLAP's wildcards: the value is meant for the whole plug-in,
            // not for one note, port, channel or key.
            e.note_id = -1;
            e.port_index = -1;
            e.channel = -1;
            e.key = -1;
            e.value = current[i].load (std::memory_order_relaxed);
            out->try_push (out, &e.header);
        }
        if ((flags & endPending) != 0)
            gesture (CLAP_EVENT_PARAM_GESTURE_END);
    }
}

// Takes the same path as process but renders no audio, so the events' times are ignored and they
// apply in list order.
void Plugin::flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept
{
    const uint32_t n = in != nullptr ? in->size (in) : 0;
    for (uint32_t i = 0; i < n; ++i)
        handleEvent (in->get (in, i));
    pushEditorChanges (out);
}

void Plugin::onMainThread()
{
    // The mark is cleared before the loop reads the flags. A value that arrives during the loop
    // sets it again and requests another callback, so none is lost.
    if (! anyFromHost.exchange (false, std::memory_order_acquire))
        return;
    // The processor's parameters (what the editor shows and the state stores) learn the
    // host's values here, never on the audio thread.
    const juce::ScopedValueSetter<bool> fromHostValues (applyingHostValues, true);
    for (size_t i = 0; i < numParams; ++i)
        if (fromHost[i].exchange (false, std::memory_order_relaxed))
            learnValue (i);
}

// Goes over all parameters, marked or not. anyFromHost is left alone, so a callback already
// requested may simply find nothing to do.
void Plugin::syncParametersToValues()
{
    const juce::ScopedValueSetter<bool> fromHostValues (applyingHostValues, true);
    for (size_t i = 0; i < numParams; ++i)
    {
        // Cleared before the value is read, so a host value arriving later leaves its own mark for
        // onMainThread.
        fromHost[i].store (false, std::memory_order_relaxed);
        learnValue (i);
    }
}

void Plugin::learnValue (size_t index)
{
    auto* p = parameters[index];
    const float target = current[index].load (std::memory_order_relaxed);
    // Compared in plain units, and skipped when equal, so only parameters that really differ
    // notify their listeners. The notification comes back to parameterValueChanged, which is why
    // callers set applyingHostValues first.
    if (p->convertFrom0to1 (p->getValue()) != target)
        p->setValueNotifyingHost (p->convertTo0to1 (target));
}

void Plugin::parameterValueChanged (int index, float normalised)
{
    // Without the first test a value from the host would be marked as an edit and echoed back to
    // it.
    if (applyingHostValues || index < 0 || index >= (int) numParams)
        return;
    // An edit in the editor (or a preset it loaded): the engine runs it at once and the host
    // hears of it in the next process or flush call.
    const auto i = (size_t) index;
    const float v = parameters[i]->convertFrom0to1 (normalised);
    if (current[i].load (std::memory_order_relaxed) != v)
    {
        current[i].store (v, std::memory_order_relaxed);
        processor->getRunner().valuesChanged();
    }
    // The bit is set before anyToHost, so a pushEditorChanges that sees the mark also finds the
    // bit.
    toHost[i].fetch_or (valuePending, std::memory_order_acq_rel);
    anyToHost.store (true, std::memory_order_release);
    // Lets the host call flush when it isn't processing; otherwise the edit would wait until audio
    // runs again.
    if (hostParams != nullptr)
        hostParams->request_flush (host);
}

void Plugin::parameterGestureChanged (int index, bool starting)
{
    if (index < 0 || index >= (int) numParams)
        return;
    // Bits are added, not replaced, so a begin, a value and an end can all wait for the same call.
    toHost[(size_t) index].fetch_or (starting ? beginPending : endPending, std::memory_order_acq_rel);
    anyToHost.store (true, std::memory_order_release);
    if (hostParams != nullptr)
        hostParams->request_flush (host);
}

uint32_t Plugin::paramCount() const noexcept { return (uint32_t) numParams; }

bool Plugin::paramInfo (uint32_t index, clap_param_info_t* info) const noexcept
{
    if (index >= numParams || info == nullptr)
        return false;
    const auto& row = parameterTable()[index];
    *info = {};
    info->id = parameterId (row.id);
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    // Kinds other than floating move in whole steps, and the host is told so.
    if (row.kind != ParamKind::floating)
        info->flags |= CLAP_PARAM_IS_STEPPED;
    copyString (info->name, sizeof (info->name), row.name);
    copyString (info->module, sizeof (info->module), {});
    // The range is in plain units, not 0 to 1, matching what setFromHost, paramValue and the text
    // conversions work with.
    const auto range = parameters[index]->getNormalisableRange();
    info->min_value = range.start;
    info->max_value = range.end;
    info->default_value = defaults[index];
    return true;
}

// Reads the engine's value, since the processor's parameter may lag behind until onMainThread has
// run.
bool Plugin::paramValue (clap_id id, double* value) const noexcept
{
    const auto index = indexOf (id);
    if (index < 0 || value == nullptr)
        return false;
    *value = current[(size_t) index].load (std::memory_order_relaxed);
    return true;
}

bool Plugin::valueToText (clap_id id, double value, char* text, uint32_t size) const noexcept
{
    const auto index = indexOf (id);
    if (index < 0 || text == nullptr || size == 0 || ! std::isfinite (value))
        return false;
    const auto* p = parameters[(size_t) index];
    auto shown = p->getText (p->convertTo0to1 ((float) value), 64);
    const auto label = p->getLabel();
    // The unit is added only if the text lacks it: with the label "dB", "3.0" becomes "3.0 dB" and
    // "3.0 dB" stays as it is.
    if (label.isNotEmpty() && ! shown.endsWith (label))
        shown << " " << label;
    copyString (text, size, shown);
    return true;
}

bool Plugin::textToValue (clap_id id, const char* text, double* value) const noexcept
{
    const auto index = indexOf (id);
    if (index < 0 || text == nullptr || value == nullptr)
        return false;
    // Reads at most 256 bytes, so a longer text is cut there. If the cut splits a character, the
    // UTF-8 check below refuses the text.
    const auto length = (int) ::strnlen (text, 256);
    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return false;
    const auto typed = juce::String::fromUTF8 (text, length).trim();
    if (typed.isEmpty())
        return false;
    const auto* p = parameters[(size_t) index];
    const float v = p->convertFrom0to1 (p->getValueForText (typed));
    if (! std::isfinite (v))
        return false;
    *value = v;
    return true;
}

bool Plugin::saveState (const clap_ostream_t* stream)
{
    if (stream == nullptr || ! isMainThread())
        return false;
    // The stored block holds the values the engine runs on, whatever the host sent last.
    syncParametersToValues();
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto* bytes = static_cast<const char*> (block.getData());
    // The stream may take fewer bytes than offered: if it takes 4096 at a time, 10000 bytes need
    // three rounds. A result of 0 counts as failure too, or the loop would never end.
    for (size_t written = 0; written < block.getSize();)
    {
        const auto n = stream->write (stream, bytes + written, block.getSize() - written);
        if (n <= 0)
            return false;
        written += (size_t) n;
    }
    return true;
}

bool Plugin::loadState (const clap_istream_t* stream)
{
    if (stream == nullptr || ! isMainThread())
        return false;
    // State files of this plug-in are small; a stream that goes on past this is not one.
    constexpr size_t limit = 16u << 20;
    juce::MemoryBlock block;
    char chunk[4096];
    for (;;)
    {
        // A negative result is an error and 0 is the end of the stream; a short read just means
        // another round.
        const auto n = stream->read (stream, chunk, sizeof (chunk));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        // Tested before appending, so the block never exceeds 16777216 bytes and its size fits the
        // int passed on below.
        if (block.getSize() + (size_t) n > limit)
            return false;
        block.append (chunk, (size_t) n);
    }
    if (block.getSize() == 0)
        return false;

    {
        // The restored values are not edits, so the listener ignores them while this is set. That
        // also means current is not updated by it, and the loop below has to copy the values over.
        const juce::ScopedValueSetter<bool> fromHostValues (applyingHostValues, true);
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }
    auto& state = processor->getValueTreeState();
    for (size_t i = 0; i < numParams; ++i)
        current[i] = state.getRawParameterValue (parameterTable()[i].id)->load();
    processor->getRunner().valuesChanged();
    // Tells the host that its cached parameter values are out of date and must be read again.
    if (hostParams != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

uint32_t Plugin::tail() const noexcept
{
    const auto samples = processor->getTailLengthSeconds() * sampleRate;
    // 2.5 seconds at 48000 Hz give 120000 samples. An endless tail is held at INT32_MAX, which the
    // tail extension reads as infinite, and the limit also keeps the cast in range.
    return (uint32_t) juce::jlimit (0.0, (double) INT32_MAX, std::ceil (samples));
}

bool Plugin::setRenderMode (clap_plugin_render_mode mode) noexcept
{
    // An unknown mode is refused and leaves the current one in place.
    if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
        return false;
    processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
    return true;
}

const void* Plugin::extension (const char* name) const noexcept
{
    // This table and those below are static, so the pointers handed out stay valid for as long as
    // the library is loaded and serve all instances.
    static const clap_plugin_audio_ports_t audioPorts {
        [] (const clap_plugin_t*, bool) -> uint32_t { return 1; },
        [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
        {
            if (index != 0 || info == nullptr)
                return false;
            const int n = self (p).channels;
            *info = {};
            // The input port has id 0 and the output id 1. in_place_pair below names the opposite
            // port's id, so the two must be changed together.
            info->id = isInput ? 0 : 1;
            copyString (info->name, sizeof (info->name), isInput ? "Voice in" : "Voice out");
            info->flags = CLAP_AUDIO_PORT_IS_MAIN;
            info->channel_count = (uint32_t) n;
            info->port_type = n == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
            info->in_place_pair = isInput ? 1 : 0; // the output may be the input's buffer
            return true;
        }
    };
    static const clap_plugin_params_t params {
        [] (const clap_plugin_t* p) { return self (p).paramCount(); },
        [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) { return self (p).paramInfo (index, info); },
        [] (const clap_plugin_t* p, clap_id id, double* value) { return self (p).paramValue (id, value); },
        [] (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t size) { return self (p).valueToText (id, value, text, size); },
        [] (const clap_plugin_t* p, clap_id id, const char* text, double* value) { return self (p).textToValue (id, text, value); },
        [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) { self (p).flush (in, out); }
    };
    static const clap_plugin_state_t state {
        [] (const clap_plugin_t* p, const clap_ostream_t* s) { return self (p).saveState (s); },
        [] (const clap_plugin_t* p, const clap_istream_t* s) { return self (p).loadState (s); }
    };
    // Latency is reported as zero, so the host has no delay to compensate for.
    static const clap_plugin_latency_t latency { [] (const clap_plugin_t*) -> uint32_t { return 0; } };
    static const clap_plugin_tail_t tailExtension { [] (const clap_plugin_t* p) { return self (p).tail(); } };
    static const clap_plugin_render_t render {
        [] (const clap_plugin_t*) { return false; },
        [] (const clap_plugin_t* p, clap_plugin_render_mode mode) { return self (p).setRenderMode (mode); }
    };
    static const clap_plugin_timer_support_t timers { [] (const clap_plugin_t* p, clap_id id) { self (p).onTimer (id); } };

    // strcmp must not be given null, so this has to come before the comparisons.
    if (name == nullptr)
        return nullptr;
    if (std::strcmp (name, CLAP_EXT_AUDIO_PORTS) == 0) return &audioPorts;
    if (std::strcmp (name, CLAP_EXT_PARAMS) == 0) return &params;
    if (std::strcmp (name, CLAP_EXT_STATE) == 0) return &state;
    if (std::strcmp (name, CLAP_EXT_LATENCY) == 0) return &latency;
    if (std::strcmp (name, CLAP_EXT_TAIL) == 0) return &tailExtension;
    if (std::strcmp (name, CLAP_EXT_RENDER) == 0) return &render;
    if (std::strcmp (name, CLAP_EXT_TIMER_SUPPORT) == 0) return &timers;
    if (std::strcmp (name, CLAP_EXT_GUI) == 0) return guiExtension();
    return nullptr;
}

//==============================================================================
namespace
{
// The lists end with nullptr because the host walks them without a count. The descriptors point at
// them, so they need static storage.
const char* stereoFeatures[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_COMPRESSOR,
                                 CLAP_PLUGIN_FEATURE_EQUALIZER, CLAP_PLUGIN_FEATURE_DEESSER,
                                 CLAP_PLUGIN_FEATURE_REVERB, CLAP_PLUGIN_FEATURE_DELAY,
                                 CLAP_PLUGIN_FEATURE_MIXING, CLAP_PLUGIN_FEATURE_STEREO, nullptr };
const char* monoFeatures[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_COMPRESSOR,
                               CLAP_PLUGIN_FEATURE_EQUALIZER, CLAP_PLUGIN_FEATURE_DEESSER,
                               CLAP_PLUGIN_FEATURE_REVERB, CLAP_PLUGIN_FEATURE_DELAY,
                               CLAP_PLUGIN_FEATURE_MIXING, CLAP_PLUGIN_FEATURE_MONO, nullptr };
} // namespace

// Any count other than 1 gives the stereo descriptor. The factory and the constructor both come
// here, so a listed plug-in and its instance share one descriptor.
const clap_plugin_descriptor_t& descriptor (int channels) noexcept
{
    static const clap_plugin_descriptor_t stereo { CLAP_VERSION_INIT, stereoId, "Corvane", "Tarn", "", "", "",
                                                   CORVANE_VERSION,
                                                   "Vocal chain: compressor, EQ, de-esser, saturation, reverb and delay",
                                                   stereoFeatures };
    static const clap_plugin_descriptor_t mono { CLAP_VERSION_INIT, monoId, "Corvane Mono", "Tarn", "", "", "",
                                                 CORVANE_VERSION,
                                                 "Vocal chain for one channel: compressor, EQ, de-esser, saturation, reverb and delay",
                                                 monoFeatures };
    return channels == 1 ? mono : stereo;
}
} // namespace corvane::clap
