// A small CLAP host on the CLAP headers alone. It links none of the plug-in's code, so it sees a
// .clap file only as any CLAP host would: it lists the descriptors and their parameters,
// renders files, round-trips the state, sends automation in the middle of blocks and opens the
// editor in an X11 window of its own. It is checked against another team's CLAP plug-ins first,
// so a fault it reports is the plug-in's.
#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include "clap/ClapExtensions.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Counts failed expectations for the whole run. The commands return 1 when it is above zero, while
// fail() and usage() exit with 2, so a caller can tell a failed check from a run that could not go
// on.
int failures = 0;

// Each distinct failure is printed once, however often a loop meets it.
void expect (bool condition, const std::string& what)
{
    // Keyed by the message text and kept across calls. Messages that embed a changing number count
    // as distinct failures and are each printed.
    static std::map<std::string, int> seen;
    if (! condition)
    {
        // The post-increment yields 0 the first time a text is met, so only that first time
        // prints.
        if (seen[what]++ == 0)
            std::fprintf (stderr, "FAIL: %s\n", what.c_str());
        // Repeats are counted although they are not printed.
        ++failures;
    }
}

// For conditions after which nothing more can be tested. std::exit skips the destructors of local
// objects, so a live plug-in is neither stopped nor destroyed here. Being noreturn, it also lets
// idOf() end without a return value.
[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "error: %s\n", what.c_str());
    std::exit (2);
}

//==============================================================================
// The host side: main-thread identity, timers and file descriptors for the editor's loop.
struct Host
{
    // The plug-in is handed a pointer to this member, and host_data points back to the enclosing
    // object. A Host must therefore stay at one address and outlive each Instance made with it;
    // the commands declare Library, Host and Instance in that order, so they are torn down in
    // reverse.
    clap_host_t host {};
    std::thread::id mainThread = std::this_thread::get_id();
    // This host does all its work on one real thread. The flag is raised around the calls that
    // CLAP assigns to the audio thread, so a plug-in that asks the thread-check extension gets the
    // answer a threaded host would give.
    bool onAudioThread = false;
    bool callbackRequested = false;

    // `next` is the earliest moment the timer may fire again. pump() moves it on after each call.
    struct Timer { clap_id id; uint32_t periodMs; std::chrono::steady_clock::time_point next; };
    std::vector<Timer> timers;
    // Keyed by descriptor, so one descriptor has at most one registration and one set of flags.
    std::map<int, clap_posix_fd_flags_t> fds;
    clap_id nextTimer = 1;

    clap_host_thread_check_t threadCheck {};
    clap_host_timer_support_t timerSupport {};
    clap_host_posix_fd_support_t fdSupport {};
    clap_host_params_t params {};
    clap_host_gui_t gui {};
    clap_host_latency_t latency {};
    clap_host_state_t state {};

    Host()
    {
        // The rest of the constructor fills C tables of function pointers. The lambdas capture
        // nothing, since only such lambdas convert to plain function pointers, and reach their
        // state through self(h).
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "corvane-clap-host";
        host.vendor = "test";
        host.url = "";
        host.version = "1";
        host.get_extension = getExtension;
        host.request_restart = [] (const clap_host_t*) {};
        host.request_process = [] (const clap_host_t*) {};
        // Only notes the request, because CLAP lets a plug-in ask from any thread. pump() makes
        // the on_main_thread call later.
        host.request_callback = [] (const clap_host_t* h) { self (h).callbackRequested = true; };

        // Both conditions must hold: the caller is on the thread that built the Host, and that
        // thread is not currently playing the audio thread. The two answers thus exclude each
        // other at any moment.
        threadCheck.is_main_thread = [] (const clap_host_t* h)
        { return std::this_thread::get_id() == self (h).mainThread && ! self (h).onAudioThread; };
        threadCheck.is_audio_thread = [] (const clap_host_t* h) { return self (h).onAudioThread; };

        timerSupport.register_timer = [] (const clap_host_t* h, uint32_t period, clap_id* id)
        {
            // A period of 0 is raised to 1 ms. `next` is set to the present, so the first call
            // comes in the next round of pump() and not a full period later.
            auto& s = self (h);
            *id = s.nextTimer++;
            s.timers.push_back ({ *id, std::max<uint32_t> (period, 1), std::chrono::steady_clock::now() });
            return true;
        };
        timerSupport.unregister_timer = [] (const clap_host_t* h, clap_id id)
        {
            auto& t = self (h).timers;
            // Comparing the sizes before and after tells whether the id was registered; an unknown
            // id returns false and changes nothing.
            const auto before = t.size();
            t.erase (std::remove_if (t.begin(), t.end(), [id] (const Timer& x) { return x.id == id; }), t.end());
            return t.size() != before;
        };
        // emplace does not overwrite: registering a descriptor twice returns false and keeps the
        // first flags. Changing them takes modify_fd.
        fdSupport.register_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
        { return self (h).fds.emplace (fd, flags).second; };
        fdSupport.modify_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
        {
            auto it = self (h).fds.find (fd);
            if (it == self (h).fds.end()) return false;
            it->second = flags;
            return true;
        };
        fdSupport.unregister_fd = [] (const clap_host_t* h, int fd) { return self (h).fds.erase (fd) == 1; };

        // Nothing is cached on the host side: values and parameter descriptions are asked for
        // again at each use, so these notices need no action.
        params.rescan = [] (const clap_host_t*, clap_param_rescan_flags) {};
        params.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
        params.request_flush = [] (const clap_host_t*) {};

        gui.resize_hints_changed = [] (const clap_host_t*) {};
        gui.request_resize = [] (const clap_host_t*, uint32_t, uint32_t) { return true; };
        gui.request_show = [] (const clap_host_t*) { return true; };
        gui.request_hide = [] (const clap_host_t*) { return true; };
        gui.closed = [] (const clap_host_t*, bool) {};

        latency.changed = [] (const clap_host_t*) {};
        state.mark_dirty = [] (const clap_host_t*) {};
    }

    // Valid only because the constructor stores `this` in host_data before the plug-in can see the
    // host.
    static Host& self (const clap_host_t* h) { return *static_cast<Host*> (h->host_data); }

    // The pointers returned lead into this Host and stay good as long as it lives. An unknown id
    // gets nullptr, which in CLAP means the host lacks that extension.
    static const void* getExtension (const clap_host_t* h, const char* id)
    {
        auto& s = self (h);
        if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0) return &s.threadCheck;
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0) return &s.timerSupport;
        if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &s.fdSupport;
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0) return &s.params;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0) return &s.gui;
        if (std::strcmp (id, CLAP_EXT_LATENCY) == 0) return &s.latency;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0) return &s.state;
        return nullptr;
    }

    // Runs the plug-in's timers and file descriptors, as a host's event loop would.
    void pump (const clap_plugin_t* plugin, int milliseconds)
    {
        // Either extension may be missing. The loop still runs then, and the calls to it are
        // skipped.
        const auto* timerExt = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
        const auto* fdExt = static_cast<const clap_plugin_posix_fd_support_t*> (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            // Built anew each round, since the callbacks below may add or remove descriptors. The
            // poll waits at most 5 ms, so even with no descriptors the loop sleeps instead of
            // spinning, and timers are looked at about every 5 ms.
            std::vector<pollfd> polled;
            for (auto& [fd, flags] : fds)
                polled.push_back ({ fd, (short) (((flags & CLAP_POSIX_FD_READ) ? POLLIN : 0) | ((flags & CLAP_POSIX_FD_WRITE) ? POLLOUT : 0)), 0 });
            ::poll (polled.data(), (nfds_t) polled.size(), 5);
            // Walks the polled list and not `fds`, so on_fd may register or unregister descriptors
            // without invalidating this loop. Errors and hang-ups are reported although they were
            // not asked for, as poll() returns them regardless of the events requested.
            for (auto& p : polled)
                if (p.revents != 0 && fdExt != nullptr)
                    fdExt->on_fd (plugin, p.fd, ((p.revents & POLLIN) ? CLAP_POSIX_FD_READ : 0)
                                                  | ((p.revents & POLLOUT) ? CLAP_POSIX_FD_WRITE : 0)
                                                  | ((p.revents & (POLLERR | POLLHUP)) ? CLAP_POSIX_FD_ERROR : 0));
            const auto now = std::chrono::steady_clock::now();
            // Iterates over a copy because on_timer may register or unregister timers, which would
            // invalidate iterators into the real vector.
            for (auto t : std::vector<Timer> (timers))
                if (now >= t.next && timerExt != nullptr)
                {
                    timerExt->on_timer (plugin, t.id);
                    // Looks the timer up again by id, since the callback may have removed it. The
                    // next due time counts from `now` and not from the missed one: a 16 ms timer
                    // due at 20 but run at 23 is next due at 39, so a late timer does not fire in
                    // a burst to catch up.
                    for (auto& x : timers)
                        if (x.id == t.id)
                            x.next = now + std::chrono::milliseconds (x.periodMs);
                }
            if (callbackRequested)
            {
                // Cleared before the call, so that a request made from inside on_main_thread
                // survives and is served in the next round.
                callbackRequested = false;
                plugin->on_main_thread (plugin);
            }
        }
    }
};

//==============================================================================
struct Library
{
    // Owned by this object: opened in the constructor and closed in the destructor. `entry` and
    // `factory` point into the loaded library and die with it.
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;

    // The order follows CLAP: the version is checked before anything in the entry is called, and
    // init must succeed before a factory is asked for. Each failed step ends the program, so a
    // constructed Library is complete and other code uses `factory` without a check.
    explicit Library (const std::string& path)
    {
        // RTLD_NOW resolves the symbols at load time, so a missing function shows here and not in
        // the middle of a test. RTLD_LOCAL keeps the plug-in's symbols from being used by
        // libraries loaded later.
        handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            fail (std::string ("cannot load ") + path + ": " + ::dlerror());
        // clap_entry is an exported struct, not a function, so the symbol's address is already the
        // pointer needed.
        entry = static_cast<const clap_plugin_entry_t*> (::dlsym (handle, "clap_entry"));
        if (entry == nullptr)
            fail (path + " exports no clap_entry");
        if (! clap_version_is_compatible (entry->clap_version))
            fail (path + ": incompatible CLAP version");
        if (! entry->init (path.c_str()))
            fail (path + ": clap_entry.init failed");
        factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        if (factory == nullptr)
            fail (path + ": no plug-in factory");
    }
    ~Library()
    {
        // The plug-in instances must be gone by now: deinit ends the use of the entry, and dlclose
        // may unmap the code that their function pointers lead to.
        entry->deinit();
        ::dlclose (handle);
    }
};

// One plug-in instance with its lifecycle. It owns `plugin` and destroys it, so an Instance must
// not be copied. The extension pointers are null where the plug-in does not offer the extension.
struct Instance
{
    Host& host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_audio_ports_t* ports = nullptr;
    // The two stages are tracked apart, so that stop() undoes only what was reached.
    bool active = false, processing = false;

    Instance (Library& lib, Host& h, const std::string& id) : host (h)
    {
        plugin = lib.factory->create_plugin (lib.factory, &host.host, id.c_str());
        if (plugin == nullptr)
            fail ("cannot create " + id);
        // Extensions may be asked for only after init, which is why the lookups follow it.
        if (! plugin->init (plugin))
            fail ("init of " + id + " failed");
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        ports = static_cast<const clap_plugin_audio_ports_t*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
    }
    ~Instance()
    {
        // CLAP requires a plug-in to be deactivated before it is destroyed.
        stop();
        plugin->destroy (plugin);
    }

    // Activates on the main thread, then starts processing as the audio thread. Blocks of 1 to
    // maxBlock frames are promised, and process() keeps to that by never handing over more than
    // its block size.
    void start (double rate, uint32_t maxBlock)
    {
        if (! plugin->activate (plugin, rate, 1, maxBlock))
            fail ("activate failed");
        active = true;
        host.onAudioThread = true;
        processing = plugin->start_processing (plugin);
        host.onAudioThread = false;
        if (! processing)
            fail ("start_processing failed");
    }
    // May be called repeatedly: process() calls it when done and the destructor calls it again,
    // when both flags are already down. The steps run in the reverse order of start().
    void stop()
    {
        if (processing)
        {
            host.onAudioThread = true;
            plugin->stop_processing (plugin);
            host.onAudioThread = false;
            processing = false;
        }
        if (active)
            plugin->deactivate (plugin);
        active = false;
    }

    // The channel counts of every port on one side; the first is the main one.
    std::vector<uint32_t> portChannels (bool input)
    {
        std::vector<uint32_t> counts;
        // Without the audio-ports extension the loop does not run and the result is empty, which
        // channels() turns into 0.
        for (uint32_t i = 0; ports != nullptr && i < ports->count (plugin, input); ++i)
        {
            clap_audio_port_info_t info {};
            ports->get (plugin, i, input, &info);
            counts.push_back (info.channel_count);
        }
        return counts;
    }
    uint32_t channels (bool input)
    {
        const auto counts = portChannels (input);
        return counts.empty() ? 0 : counts[0];
    }

    std::vector<clap_param_info_t> paramInfos()
    {
        std::vector<clap_param_info_t> infos;
        if (params == nullptr)
            return infos;
        // A get_info that fails is recorded, and its entry is still appended, so positions in the
        // result match the plug-in's parameter indices.
        for (uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap_param_info_t info {};
            expect (params->get_info (plugin, i, &info), "get_info " + std::to_string (i));
            infos.push_back (info);
        }
        return infos;
    }

    // If the plug-in refuses, the failure is counted and v is returned, which starts at 0.
    double value (clap_id id)
    {
        double v = 0;
        expect (params->get_value (plugin, id, &v), "get_value " + std::to_string (id));
        return v;
    }

    // Collects what the plug-in writes into a string, reached through the stream's ctx. A plug-in
    // without the state extension counts as a failure and gives an empty string.
    std::string save()
    {
        std::string bytes;
        clap_ostream_t out { &bytes, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
        {
            // Hands over a few bytes at a time, as some hosts do, to catch a writer that assumes one call.
            const auto n = std::min<uint64_t> (size, 7);
            static_cast<std::string*> (s->ctx)->append (static_cast<const char*> (data), (size_t) n);
            return (int64_t) n;
        } };
        expect (state != nullptr && state->save (plugin, &out), "state save");
        return bytes;
    }

    bool load (const std::string& bytes)
    {
        // The read position lives here, outside the callback, because the plug-in calls read
        // repeatedly.
        struct Reader { const std::string* bytes; size_t at; } reader { &bytes, 0 };
        clap_istream_t in { &reader, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
        {
            auto& r = *static_cast<Reader*> (s->ctx);
            // Gives at most 5 bytes per call, so a reader must loop: 13 bytes arrive as 5, 5 and
            // 3, and then 0, which marks the end of the stream.
            const auto n = std::min<uint64_t> ({ size, (uint64_t) (r.bytes->size() - r.at), 5 });
            std::memcpy (buffer, r.bytes->data() + r.at, (size_t) n);
            r.at += (size_t) n;
            return (int64_t) n;
        } };
        // Returns the outcome and does not judge it, since stateRoundTrip() also loads a damaged
        // state on purpose.
        return state != nullptr && state->load (plugin, &in);
    }
};

//==============================================================================
// Input events: parameter values at given frames, in time order.
struct EventList
{
    // The plug-in gets pointers into this vector, so nothing may be added while a call that uses
    // the list is running.
    std::vector<clap_event_param_value_t> values;
    // ctx holds this object's own address, so an EventList must be used where it was built; a copy
    // would still read the original's values.
    clap_input_events_t list { this,
        [] (const clap_input_events_t* l) { return (uint32_t) static_cast<const EventList*> (l->ctx)->values.size(); },
        [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t*
        {
            auto& v = static_cast<const EventList*> (l->ctx)->values;
            return i < v.size() ? &v[i].header : nullptr;
        } };

    // Does not sort. CLAP wants events in time order, so the caller has to add them with times
    // that do not decrease.
    void add (uint32_t time, clap_id id, double value)
    {
        clap_event_param_value_t e {};
        e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = id;
        // In CLAP, -1 is the wildcard for note, port, channel and key: the value applies to the
        // parameter as a whole and not to a single voice.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        values.push_back (e);
    }
};

struct OutputList
{
    // Raw bytes, because events of different types have different sizes.
    std::vector<std::vector<char>> events;
    clap_output_events_t list { this, [] (const clap_output_events_t* l, const clap_event_header_t* e)
    {
        auto* self = static_cast<OutputList*> (l->ctx);
        const auto* bytes = reinterpret_cast<const char*> (e);
        // Copies the full size stated in the header, as the event belongs to the plug-in and need
        // not outlive this call.
        self->events.emplace_back (bytes, bytes + e->size);
        return true;
    } };
};

// Sound held as one vector per channel, all of equal length; frames() relies on that and looks
// only at the first.
struct Audio
{
    int channels = 0;
    double rate = 48000;
    std::vector<std::vector<float>> data;
    size_t frames() const { return data.empty() ? 0 : data[0].size(); }
};

Audio readWav (const std::string& path)
{
    SF_INFO info {};
    auto* f = sf_open (path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        fail ("cannot read " + path);
    std::vector<float> interleaved ((size_t) (info.frames * info.channels));
    // Counts in frames, not samples, and converts to float whatever sample format the file has.
    sf_readf_float (f, interleaved.data(), info.frames);
    sf_close (f);
    Audio a;
    a.channels = info.channels;
    a.rate = info.samplerate;
    a.data.assign ((size_t) info.channels, std::vector<float> ((size_t) info.frames));
    // Frame i of channel c sits at i * channels + c in the interleaved data: in a stereo file,
    // frame 3 of the second channel is sample 7.
    for (sf_count_t i = 0; i < info.frames; ++i)
        for (int c = 0; c < info.channels; ++c)
            a.data[(size_t) c][(size_t) i] = interleaved[(size_t) (i * info.channels + c)];
    return a;
}

void writeWav (const std::string& path, const Audio& a)
{
    SF_INFO info {};
    info.channels = a.channels;
    info.samplerate = (int) a.rate;
    // Float samples keep output beyond full scale as it is, where an integer format would have to
    // clip or wrap it.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    auto* f = sf_open (path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        fail ("cannot write " + path);
    std::vector<float> interleaved (a.frames() * (size_t) a.channels);
    for (size_t i = 0; i < a.frames(); ++i)
        for (int c = 0; c < a.channels; ++c)
            interleaved[i * (size_t) a.channels + (size_t) c] = a.data[(size_t) c][i];
    sf_writef_float (f, interleaved.data(), (sf_count_t) a.frames());
    sf_close (f);
}

// `frame` counts from the start of the file, not of a block; process() turns it into an offset.
struct Automation { size_t frame; clap_id id; double value; };

// Runs the audio through the plug-in in blocks of `block` frames; each automation point is
// delivered inside the block that holds its frame, at its offset there.
Audio process (Instance& inst, const Audio& in, uint32_t block, const std::vector<Automation>& points,
               size_t splitAt = 0, double tempo = 120.0)
{
    // Only the main ports carry the file. Channels are not mixed or duplicated, so a mismatch ends
    // the run before the plug-in is activated.
    const auto inChannels = inst.channels (true), outChannels = inst.channels (false);
    if (inChannels != (uint32_t) in.channels)
        fail ("the input file has " + std::to_string (in.channels) + " channels, the plug-in " + std::to_string (inChannels));
    inst.start (in.rate, block);

    Audio out;
    out.channels = (int) outChannels;
    out.rate = in.rate;
    // As long as the input: a tail that rings on past the end is cut off, and the plug-in's
    // latency is not compensated.
    out.data.assign (outChannels, std::vector<float> (in.frames()));

    // Every port gets buffers; the ports after the main ones (side chains) stay silent.
    const auto inCounts = inst.portChannels (true), outCounts = inst.portChannels (false);
    uint32_t inTotal = 0, outTotal = 0;
    for (auto c : inCounts) inTotal += c;
    for (auto c : outCounts) outTotal += c;
    // The buffers start at zero, and the loop below writes only the main input's channels, which
    // keeps the side chains silent.
    std::vector<std::vector<float>> inBlock (inTotal, std::vector<float> (block)), outBlock (outTotal, std::vector<float> (block));
    // Flat lists of channel pointers over all ports. They must be complete before the port buffers
    // are built, because those point into them and a later push_back could move the storage.
    std::vector<float*> inPtrs, outPtrs;
    for (auto& b : inBlock) inPtrs.push_back (b.data());
    for (auto& b : outBlock) outPtrs.push_back (b.data());
    std::vector<clap_audio_buffer_t> inBuffers, outBuffers;
    // `at` is the first channel of port i. With ports of 2 and 1 channels it is 0 and then 2. The
    // step adds the count of the port just done and moves i on in one expression.
    for (uint32_t i = 0, at = 0; i < inCounts.size(); at += inCounts[i++])
        inBuffers.push_back ({ inPtrs.data() + at, nullptr, inCounts[i], 0, 0 });
    for (uint32_t i = 0, at = 0; i < outCounts.size(); at += outCounts[i++])
        outBuffers.push_back ({ outPtrs.data() + at, nullptr, outCounts[i], 0, 0 });

    clap_event_transport_t transport {};
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    // The flags tell the plug-in which transport fields to believe: tempo, beat position and time
    // signature are given, a position in seconds is not.
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE
                      | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = tempo;
    transport.tsig_num = 4;
    transport.tsig_denom = 4;

    OutputList outEvents;
    // Moves only forward, so `points` must be ordered by frame. Points at or past the end of the
    // input are not delivered.
    size_t nextPoint = 0;
    for (size_t start = 0, n = 0; start < in.frames(); start += n)
    {
        // Runs to the next multiple of `block`, not simply `block` frames on, so the grid is
        // regained after a cut. With block 512 and splitAt 700 the blocks begin at 0, 512, 700 and
        // 1024. A splitAt of 0 cuts nothing, as it is not above any start.
        n = std::min<size_t> (block - start % block, in.frames() - start);
        // The host itself cuts the block that holds splitAt there.
        if (splitAt > start && splitAt < start + n)
            n = splitAt - start;
        for (uint32_t c = 0; c < inChannels; ++c)
            std::copy_n (in.data[c].begin() + (std::ptrdiff_t) start, n, inBlock[c].begin());
        EventList events;
        // Takes the points that fall before this block's end. A point at frame 700 in the block
        // from 512 gets offset 188; if the host cut at 700, it gets offset 0 in the block that
        // begins there.
        while (nextPoint < points.size() && points[nextPoint].frame < start + n)
        {
            const auto& p = points[nextPoint++];
            events.add ((uint32_t) (std::max (p.frame, start) - start), p.id, p.value);
        }
        // CLAP keeps beat positions in fixed point. Frame 24000 at 48 kHz and 120 bpm is 0.5 s, so
        // 1 beat, stored as 1 times the factor.
        transport.song_pos_beats = (clap_beattime) std::llround ((double) start / in.rate * tempo / 60.0 * (double) CLAP_BEATTIME_FACTOR);
        clap_process_t proc {};
        proc.steady_time = (int64_t) start;
        // Often less than the block size, at a cut or at the end of the file. The buffers keep
        // their full length and only the first n frames count.
        proc.frames_count = (uint32_t) n;
        proc.transport = &transport;
        proc.audio_inputs = inBuffers.data();
        proc.audio_outputs = outBuffers.data();
        proc.audio_inputs_count = (uint32_t) inBuffers.size();
        proc.audio_outputs_count = (uint32_t) outBuffers.size();
        proc.in_events = &events.list;
        proc.out_events = &outEvents.list;
        inst.host.onAudioThread = true;
        const auto status = inst.plugin->process (inst.plugin, &proc);
        inst.host.onAudioThread = false;
        // An error is counted and the run goes on, so the output still has its full length.
        expect (status != CLAP_PROCESS_ERROR, "process returned an error");
        for (uint32_t c = 0; c < outChannels; ++c)
            std::copy_n (outBlock[c].begin(), n, out.data[c].begin() + (std::ptrdiff_t) start);
    }
    inst.stop();
    return out;
}

clap_id idOf (Instance& inst, const std::string& name)
{
    // Accepts the parameter's name or its id in decimal. The first match in the plug-in's order
    // wins when two share a name.
    for (auto& info : inst.paramInfos())
        if (name == info.name || name == std::to_string (info.id))
            return info.id;
    fail ("no parameter named " + name);
}

// "name=value" pairs: the value goes through the plug-in's own text_to_value, so "-6 dB" works.
std::vector<Automation> parseSets (Instance& inst, const std::vector<std::string>& sets)
{
    std::vector<Automation> points;
    for (auto& s : sets)
    {
        // Splits at the first '=', so the value text may itself contain one.
        const auto eq = s.find ('=');
        if (eq == std::string::npos)
            fail ("--set wants name=value: " + s);
        const auto id = idOf (inst, s.substr (0, eq));
        double v = 0;
        // Text that the plug-in cannot parse is read as a plain number, and atof gives 0 for text
        // that is not one.
        if (! inst.params->text_to_value (inst.plugin, id, s.substr (eq + 1).c_str(), &v))
            v = std::atof (s.substr (eq + 1).c_str());
        // Frame 0 puts these values at the very start of the first block, in the order given.
        points.push_back ({ 0, id, v });
    }
    return points;
}

//==============================================================================
int describe (const std::string& path)
{
    Library lib (path);
    Host host;
    const auto count = lib.factory->get_plugin_count (lib.factory);
    expect (count > 0, "the factory lists plug-ins");
    // Each plug-in in the file is instantiated in turn, and its lines go out separated by tabs,
    // for a script to read.
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* d = lib.factory->get_plugin_descriptor (lib.factory, i);
        std::printf ("plugin\t%s\t%s\t%s\t", d->id, d->name, d->version != nullptr ? d->version : "");
        for (auto** f = d->features; f != nullptr && *f != nullptr; ++f)
            std::printf ("%s%s", f == d->features ? "" : ",", *f);
        std::printf ("\n");

        Instance inst (lib, host, d->id);
        std::printf ("ports\t%s\t%zu\t%u\t%zu\t%u\n", d->id, inst.portChannels (true).size(), inst.channels (true),
                     inst.portChannels (false).size(), inst.channels (false));
        // An extension that is missing prints as -1, which sets it apart from a true latency or
        // tail of 0.
        const auto* lat = static_cast<const clap_plugin_latency_t*> (inst.plugin->get_extension (inst.plugin, CLAP_EXT_LATENCY));
        const auto* tail = static_cast<const clap_plugin_tail_t*> (inst.plugin->get_extension (inst.plugin, CLAP_EXT_TAIL));
        // CLAP lets the latency be read only once the plug-in is activated. This bypasses start(),
        // as no audio is processed; `active` stays false, so the matching deactivate below is
        // needed.
        inst.plugin->activate (inst.plugin, 48000, 1, 512);
        std::printf ("latency\t%s\t%d\n", d->id, lat != nullptr ? (int) lat->get (inst.plugin) : -1);
        std::printf ("tail\t%s\t%lld\n", d->id, tail != nullptr ? (long long) tail->get (inst.plugin) : -1LL);
        inst.plugin->deactivate (inst.plugin);
        for (auto& info : inst.paramInfos())
        {
            char text[256] = {};
            const auto v = inst.value (info.id);
            if (! inst.params->value_to_text (inst.plugin, info.id, v, text, sizeof (text)))
                std::snprintf (text, sizeof (text), "?");
            // The printed text goes back through the plug-in's parser, and the last but one column
            // shows the number it gave, or "-" when it refused.
            double back = v;
            const bool parsed = inst.params->text_to_value (inst.plugin, info.id, text, &back);
            expect (info.min_value <= info.max_value, std::string ("range of ") + info.name);
            expect (v >= info.min_value && v <= info.max_value, std::string ("value within range: ") + info.name);
            expect (info.default_value >= info.min_value && info.default_value <= info.max_value,
                    std::string ("default within range: ") + info.name);
            std::printf ("param\t%s\t%u\t%s\t%s\t%g\t%g\t%g\t%g\t%s\t%s\t%u\n", d->id, info.id, info.name, info.module,
                         info.min_value, info.max_value, info.default_value, v, text,
                         parsed ? std::to_string (back).c_str() : "-", info.flags);
        }
    }
    return failures == 0 ? 0 : 1;
}

int render (const std::string& path, const std::string& id, const std::string& inPath, const std::string& outPath,
            uint32_t block, const std::vector<std::string>& sets, const std::string& statePath)
{
    Library lib (path);
    Host host;
    Instance inst (lib, host, id);
    if (! statePath.empty())
    {
        // The state goes in before process() activates the plug-in. Values given with --set arrive
        // as events in the first block, so they are applied on top of the state.
        auto* f = std::fopen (statePath.c_str(), "rb");
        if (f == nullptr)
            fail ("cannot read " + statePath);
        std::string bytes;
        char buf[4096];
        for (size_t n; (n = std::fread (buf, 1, sizeof (buf), f)) > 0;)
            bytes.append (buf, n);
        std::fclose (f);
        expect (inst.load (bytes), "state load");
    }
    const auto in = readWav (inPath);
    writeWav (outPath, process (inst, in, block, parseSets (inst, sets)));
    return failures == 0 ? 0 : 1;
}

// Sets every parameter to a value of its own through flush (no processing), saves, loads into a
// second instance and compares every value; then both render the same audio alike.
int stateRoundTrip (const std::string& path, const std::string& id, const std::string& inPath, const std::string& statePath)
{
    Library lib (path);
    Host host;
    Instance a (lib, host, id);
    const auto infos = a.paramInfos();
    EventList events;
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& info = infos[i];
        // Spreads the positions over the range so that neighbours differ: 0.37, 0.988, then 1.606
        // wrapped to 0.606. Parameters that get mixed up when saving or loading then show up as
        // wrong values.
        const double t = std::fmod (0.37 + 0.618 * (double) i, 1.0);
        double v = info.min_value + t * (info.max_value - info.min_value);
        // Stepped parameters take whole numbers only: in a range of 0 to 3, position 0.606 gives
        // 1.818, which is sent as 2.
        if (info.flags & CLAP_PARAM_IS_STEPPED)
            v = std::round (v);
        events.add (0, info.id, v);
    }
    OutputList out;
    // The plug-in is not active yet, the case in which CLAP has flush called on the main thread.
    if (a.params->flush != nullptr)
        a.params->flush (a.plugin, &events.list, &out.list);
    std::map<clap_id, double> set;
    for (auto& e : events.values)
        set[e.param_id] = e.value;
    // A plug-in may snap a value to its steps: near what was sent is what it took.
    for (auto& info : infos)
        expect (std::abs (a.value (info.id) - set[info.id]) <= 0.01 * (info.max_value - info.min_value) + 1e-9,
                std::string ("flush set ") + info.name + ": sent " + std::to_string (set[info.id]) + ", holds "
                    + std::to_string (a.value (info.id)));

    // Taken from `a` after the flush, so the state holds the chosen values and not the defaults.
    const auto bytes = a.save();
    expect (! bytes.empty(), "the state is not empty");
    if (! statePath.empty())
        if (auto* f = std::fopen (statePath.c_str(), "wb"))
        {
            std::fwrite (bytes.data(), 1, bytes.size(), f);
            std::fclose (f);
        }

    // A fresh instance begins with its defaults, so matching values must come from the loaded
    // state.
    Instance b (lib, host, id);
    expect (b.load (bytes), "state load");
    // Tighter than the flush check, because `a` already holds the values it took. The tolerance is
    // relative above 1 and absolute below: 1e-9 for a value of 0.5, 2e-5 for 20000.
    for (auto& info : infos)
        expect (std::abs (b.value (info.id) - a.value (info.id)) <= 1e-9 * std::max (1.0, std::abs (a.value (info.id))),
                std::string ("restored ") + info.name + ": " + std::to_string (a.value (info.id)) + " vs " + std::to_string (b.value (info.id)));
    // Whether the load is accepted does not matter, as `|| true` shows; the step is about getting
    // through the call. The length is given explicitly, covering the 0x01 byte and the seven
    // letters.
    expect (! b.load (std::string ("\x01garbage", 8)) || true, "a damaged state does not crash");

    // `b` has just been fed the damaged bytes and may have been changed by them, so the rendering
    // is compared with a new instance.
    Instance c (lib, host, id);
    expect (c.load (bytes), "state load into a third instance");
    if (! inPath.empty())
    {
        const auto in = readWav (inPath);
        // Both render with the same block size and no events, so a difference can come only from
        // the instances themselves.
        const auto x = process (a, in, 256, {});
        const auto y = process (c, in, 256, {});
        double diff = 0;
        for (int ch = 0; ch < x.channels; ++ch)
            for (size_t i = 0; i < x.frames(); ++i)
                diff = std::max (diff, (double) std::abs (x.data[(size_t) ch][i] - y.data[(size_t) ch][i]));
        expect (diff <= 1e-6, "a restored instance renders as the saved one (difference " + std::to_string (diff) + ")");
    }
    return failures == 0 ? 0 : 1;
}

// A value change at frame F inside a block lands at F: the same as a host whose block starts
// there. Prints the largest difference between the two.
int automation (const std::string& path, const std::string& id, const std::string& inPath,
                const std::string& name, const std::string& valueText, size_t frame, uint32_t block, bool exact,
                const std::vector<std::string>& sets)
{
    Library lib (path);
    Host host;
    Instance inst (lib, host, id);
    const auto pid = idOf (inst, name);
    double value = 0;
    if (! inst.params->text_to_value (inst.plugin, pid, valueText.c_str(), &value))
        value = std::atof (valueText.c_str());
    const auto in = readWav (inPath);
    auto points = parseSets (inst, sets);
    // Appended after the --set points, which sit at frame 0, so the list stays in time order as
    // process() needs.
    points.push_back ({ frame, pid, value });
    // Three renders are compared, each by an instance of its own so that no filter or delay memory
    // carries over: the change inside a block, the change at a cut, and no change.
    const auto mid = process (inst, in, block, points);

    // The reference: the same blocks, but the host cuts the one that holds the change there, so
    // the value arrives at a block's start.
    Instance ref (lib, host, id);
    // Passing `frame` as splitAt makes the only difference from the first run. When `frame` is a
    // multiple of `block`, no cut is made and the two runs are identical.
    const auto whole = process (ref, in, block, points, frame);
    double diff = 0, changed = 0;
    for (int ch = 0; ch < mid.channels; ++ch)
        for (size_t i = 0; i < mid.frames(); ++i)
            diff = std::max (diff, (double) std::abs (mid.data[(size_t) ch][i] - whole.data[(size_t) ch][i]));

    Instance still (lib, host, id);
    // Removes the automated change and leaves the --set values. It has to come after both renders
    // that need the point.
    points.pop_back();
    const auto none = process (still, in, block, points);
    // The input's length stands for "no difference found", and the loop condition stops at the
    // first frame that differs.
    size_t firstDifferent = in.frames();
    for (size_t i = 0; i < in.frames() && firstDifferent == in.frames(); ++i)
        for (int ch = 0; ch < mid.channels; ++ch)
            if (mid.data[(size_t) ch][i] != none.data[(size_t) ch][i])
            {
                firstDifferent = i;
                changed = 1;
                break;
            }
    std::printf ("automation\tdifference %.3g\tfirst changed frame %zu\n", diff, firstDifferent);
    expect (changed == 1, "the automation changed the output");
    // The comparison above is exact, so before the change the two renders must match bit for bit.
    // A plug-in whose output varies from run to run would fail here.
    expect (firstDifferent >= frame, "nothing changed before the automation's frame");
    // Without --exact the difference is only printed, for plug-ins that do not claim to split
    // blocks at events.
    if (exact)
        expect (diff <= 1e-6, "a change mid-block equals one at a block's start");
    return failures == 0 ? 0 : 1;
}

int gui (const std::string& path, const std::string& id, int cycles)
{
    // The host's own connection to the X server. DISPLAY names the server, as no other name is
    // passed.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        fail ("no X display");
    Library lib (path);
    Host host;
    Instance inst (lib, host, id);
    const auto* g = static_cast<const clap_plugin_gui_t*> (inst.plugin->get_extension (inst.plugin, CLAP_EXT_GUI));
    if (g == nullptr)
        fail ("no gui extension");
    expect (g->is_api_supported (inst.plugin, CLAP_WINDOW_API_X11, false), "embedded X11 is supported");
    // Opening and closing the editor repeatedly in one instance shows whether it can be built
    // again after destroy. The check after the loop finds registrations left behind.
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        // The false asks for an embedded editor, not a floating window, so it needs the parent
        // made below.
        expect (g->create (inst.plugin, CLAP_WINDOW_API_X11, false), "gui create");
        g->set_scale (inst.plugin, 1.0);
        uint32_t w = 0, h = 0;
        // The size is asked for before the parent exists, because the parent is created to fit it.
        expect (g->get_size (inst.plugin, &w, &h) && w > 100 && h > 100, "gui size");
        const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, w, h, 0, 0, 0);
        if (std::getenv ("CORVANE_CLAP_HOST_DEBUG") != nullptr)
            std::fprintf (stderr, "cycle %d: parent 0x%lx root 0x%lx\n", cycle, (unsigned long) parent, (unsigned long) DefaultRootWindow (display));
        XMapWindow (display, parent);
        // The plug-in talks to the server over a connection of its own: the window must exist
        // there before it is handed over.
        XSync (display, False);
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        // The editor gets its parent before it is shown, the order CLAP sets for embedded windows.
        expect (g->set_parent (inst.plugin, &window), "gui set_parent");
        expect (g->show (inst.plugin), "gui show");
        // The first cycle gets time for the editor to build and paint itself; the later ones
        // mainly test opening and closing, so they are kept short.
        host.pump (inst.plugin, cycle == 0 ? 600 : 60);
        if (g->can_resize (inst.plugin))
        {
            // Asks for one and a half times the size, 800x600 becoming 1200x900. adjust_size may
            // then change the numbers to the nearest size the editor can take.
            uint32_t aw = w * 3 / 2, ah = h * 3 / 2;
            expect (g->adjust_size (inst.plugin, &aw, &ah), "gui adjust_size");
            // The parent grows first, and XSync makes sure the server has done it before the
            // editor, on its own connection, resizes inside it.
            XResizeWindow (display, parent, aw, ah);
            XSync (display, False);
            expect (g->set_size (inst.plugin, aw, ah), "gui set_size");
            host.pump (inst.plugin, cycle == 0 ? 300 : 20);
            uint32_t nw = 0, nh = 0;
            g->get_size (inst.plugin, &nw, &nh);
            if (cycle == 0)
                std::printf ("gui\t%s\t%ux%u -> %ux%u (asked %ux%u)\n", id.c_str(), w, h, nw, nh, aw, ah);
            // adjust_size has already settled on a size the editor accepts, so it must now take
            // exactly that one.
            expect (nw == aw && nh == ah, "gui takes the size it adjusted to");
        }
        // The editor goes before its parent: destroying the parent first would take the editor's
        // windows away while the plug-in still uses them.
        g->hide (inst.plugin);
        g->destroy (inst.plugin);
        XDestroyWindow (display, parent);
        XFlush (display);
    }
    // After destroy the editor has no more use for the host's loop. An entry left here would have
    // the host keep calling into an editor that is gone.
    expect (host.timers.empty() && host.fds.empty(), "the editor's timers and file descriptors are gone");
    XCloseDisplay (display);
    return failures == 0 ? 0 : 1;
}

[[noreturn]] void usage()
{
    std::fprintf (stderr,
                  "usage: corvane-clap-host describe PLUGIN.clap\n"
                  "       corvane-clap-host render PLUGIN.clap ID IN.wav OUT.wav [--block N] [--state F] [--set name=value]...\n"
                  "       corvane-clap-host state PLUGIN.clap ID [IN.wav] [--save F]\n"
                  "       corvane-clap-host automate PLUGIN.clap ID IN.wav NAME VALUE FRAME [BLOCK] [--exact] [--set name=value]...\n"
                  "       corvane-clap-host gui PLUGIN.clap ID [CYCLES]\n");
    std::exit (2);
}
} // namespace

int main (int argc, char** argv)
{
    // The program's own name is dropped, so args[0] is the command and args[1] the plug-in file.
    std::vector<std::string> args (argv + 1, argv + argc);
    if (args.size() < 2)
        usage();
    const auto& command = args[0];
    if (command == "describe")
        return describe (args[1]);
    // The remaining commands also need a plug-in id; only `describe` does without.
    if (args.size() < 3)
        usage();
    if (command == "render" && args.size() >= 5)
    {
        uint32_t block = 512;
        std::vector<std::string> sets;
        std::string state;
        // Options come in pairs after the five fixed arguments, hence the step of 2. --set may be
        // repeated and keeps its order.
        for (size_t i = 5; i + 1 < args.size(); i += 2)
        {
            // At least 1, because process() divides by the block size and sizes its buffers with
            // it.
            if (args[i] == "--block") block = (uint32_t) std::max (1, std::atoi (args[i + 1].c_str()));
            else if (args[i] == "--set") sets.push_back (args[i + 1]);
            else if (args[i] == "--state") state = args[i + 1];
            else usage();
        }
        return render (args[1], args[2], args[3], args[4], block, sets, state);
    }
    if (command == "state")
    {
        std::string in, save;
        for (size_t i = 3; i < args.size(); ++i)
        {
            // Anything that is not --save with a file after it is taken as the input file, and the
            // last such argument wins.
            if (args[i] == "--save" && i + 1 < args.size()) save = args[++i];
            else in = args[i];
        }
        return stateRoundTrip (args[1], args[2], in, save);
    }
    if (command == "automate" && args.size() >= 7)
    {
        bool exact = false;
        std::vector<std::string> sets, positional;
        // Sorts flags from positional arguments, so flags may stand anywhere. It starts at 1 to
        // skip the command, which puts the plug-in file at positional[0].
        for (size_t i = 1; i < args.size(); ++i)
        {
            if (args[i] == "--exact") exact = true;
            else if (args[i] == "--set" && i + 1 < args.size()) sets.push_back (args[++i]);
            else positional.push_back (args[i]);
        }
        // Counted again, because the first check on the number of arguments included the flags.
        if (positional.size() < 6)
            usage();
        return automation (positional[0], positional[1], positional[2], positional[3], positional[4],
                           (size_t) std::atoll (positional[5].c_str()),
                           positional.size() > 6 ? (uint32_t) std::atoi (positional[6].c_str()) : 512u, exact, sets);
    }
    if (command == "gui")
        return gui (args[1], args[2], args.size() > 3 ? std::atoi (args[3].c_str()) : 1);
    // Reached by an unknown command, and by a known one with too few arguments.
    usage();
}
