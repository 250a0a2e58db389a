/*
 * Drives `clap::Plugin` as a host would, through its C struct and its process call, without
 * loading a plug-in binary. `FakeHost` stands on the host's side and counts the requests made to
 * it, `Events` supplies the input queue, and `Output` records what comes back. A test creates the
 * plug-in, calls `init`, then `activate`, and hands blocks to `run`; `destroy` ends the plug-in's
 * life. The host is declared before the plug-in is made, because the plug-in calls back into it.
 */
#include <gtest/gtest.h>

#include <set>

#include "TestHelpers.h"
#include "clap/ClapPlugin.h"
#include "tools/heap/HeapCounter.h"

using namespace corvane;

namespace
{
// The callbacks are plain C function pointers without captures and find their object through
// `host_data`. That pointer is set to this very object, so a `FakeHost` must not be copied or
// moved.
struct FakeHost
{
    clap_host_t host {};
    int callbacks = 0, flushes = 0;

    FakeHost()
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "test";
        host.vendor = host.url = host.version = "";
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        {
            // One table serves all hosts; the count still goes to the right one, since the flush
            // callback looks it up from the host pointer it is given.
            static const clap_host_params_t params {
                [] (const clap_host_t*, clap_param_rescan_flags) {},
                [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
                [] (const clap_host_t* hh) { ++static_cast<FakeHost*> (hh->host_data)->flushes; }
            };
            juce::ignoreUnused (h);
            // The parameter extension is the one thing offered. Null for the others tells the
            // plug-in that this host lacks them.
            return std::strcmp (id, CLAP_EXT_PARAMS) == 0 ? &params : nullptr;
        };
        host.request_restart = host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t* h) { ++static_cast<FakeHost*> (h->host_data)->callbacks; };
    }
};

// `order` points into `values`, and `list` points back to this object. Adding after `seal` may
// move the values and leave the pointers dangling, and a copy would still read from the original.
struct Events
{
    std::vector<clap_event_param_value_t> values;
    clap_event_transport_t transport {};
    bool withTransport = false;
    std::vector<const clap_event_header_t*> order;

    clap_input_events_t list { this,
        [] (const clap_input_events_t* l) { return (uint32_t) static_cast<const Events*> (l->ctx)->order.size(); },
        [] (const clap_input_events_t* l, uint32_t i) { return static_cast<const Events*> (l->ctx)->order[i]; } };

    void add (uint32_t time, clap_id id, double value)
    {
        clap_event_param_value_t e {};
        e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = id;
        // -1 is CLAP's wildcard: the value applies to the whole plug-in, not to one note, port,
        // channel or key.
        e.note_id = e.port_index = e.channel = e.key = -1;
        e.value = value;
        values.push_back (e);
    }
    // Pointers are taken once everything is added, in time order.
    void seal()
    {
        // CLAP wants input events in time order. The stable sort keeps events at the same sample
        // in the order they were added, so the last one added still wins.
        std::stable_sort (values.begin(), values.end(), [] (auto& a, auto& b) { return a.header.time < b.header.time; });
        order.clear();
        // The transport event has time 0, so putting it first keeps the queue sorted.
        if (withTransport)
            order.push_back (&transport.header);
        for (auto& v : values)
            order.push_back (&v.header);
    }
};

// Keeps the type and parameter of each event pushed. Whatever is not a value is read as a gesture,
// so the list suits these two kinds alone.
struct Output
{
    std::vector<std::pair<uint16_t, clap_id>> events;
    clap_output_events_t list { this, [] (const clap_output_events_t* l, const clap_event_header_t* e)
    {
        clap_id id = 0;
        if (e->type == CLAP_EVENT_PARAM_VALUE)
            id = reinterpret_cast<const clap_event_param_value_t*> (e)->param_id;
        else
            id = reinterpret_cast<const clap_event_param_gesture_t*> (e)->param_id;
        static_cast<Output*> (l->ctx)->events.emplace_back (e->type, id);
        return true;
    } };
};

// The events must be sealed first.
// A CLAP instance runs the framework's messages on a thread of its own, as hosts give none;
// once the test is over this thread takes them back, as the other tests expect.
class Clap : public ::testing::Test
{
protected:
    void TearDown() override { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
};

// Input and output are the same buffer, so the block is processed in place and `b` holds the
// result. Events that were not sealed stay invisible, because the list reports the size of
// `order`.
clap_process_status run (clap::Plugin& plugin, juce::AudioBuffer<float>& b, Events& events, Output& out)
{
    clap_audio_buffer_t audio { const_cast<float**> (b.getArrayOfWritePointers()), nullptr, (uint32_t) b.getNumChannels(), 0, 0 };
    // The zeroed struct leaves `transport` null, so a tempo can reach the plug-in through the
    // event queue alone.
    clap_process_t p {};
    p.frames_count = (uint32_t) b.getNumSamples();
    p.audio_inputs = &audio;
    p.audio_outputs = &audio;
    p.audio_inputs_count = p.audio_outputs_count = 1;
    p.in_events = &events.list;
    p.out_events = &out.list;
    return plugin.process (&p);
}
} // namespace

TEST_F (Clap, ParameterIdsAreUniqueAndStable)
{
    std::set<clap_id> ids;
    // `second` is false when the hash is already in the set, which catches two parameters that
    // collide.
    for (const auto& row : parameterTable())
        EXPECT_TRUE (ids.insert (clap::parameterId (row.id)).second) << row.id;
    // Sessions store these: the hash of an ID must never change.
    EXPECT_EQ (clap::parameterId ("comp"), 4030900202u);
}

TEST_F (Clap, NoAllocationWhileHostAutomationAndTempoArriveMidBlock)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer owns the allocator";
#endif
    for (int channels : { 1, 2 })
    {
        FakeHost host;
        // Held by a raw pointer because `destroy` frees the plug-in, as CLAP prescribes; a smart
        // pointer would free it twice.
        auto* plugin = new clap::Plugin (&host.host, channels);
        const auto* c = plugin->clapPlugin();
        ASSERT_TRUE (c->init (c));
        ASSERT_TRUE (plugin->activate (48000.0, 256));

        juce::Random r (7 + channels);
        juce::AudioBuffer<float> b (channels, 256);
        size_t allocations = 0;
        for (int block = 0; block < 400; ++block)
        {
            // 20 loud blocks, then 20 silent ones, ten times over, so the count also covers tails
            // dying away and sound coming back.
            test::fillNoise (b, block % 40 < 20 ? 0.7f : 0.0f, block);
            Events events;
            events.withTransport = true;
            events.transport.header = { sizeof (clap_event_transport_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
            events.transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
            events.transport.tempo = 20.0 + 400.0 * r.nextDouble();
            for (int i = 0; i < 6; ++i)
            {
                const auto& row = parameterTable()[(size_t) r.nextInt ((int) parameterTable().size())];
                // CLAP values here are in the parameter's own units, from `start` to `end`, not 0
                // to 1.
                events.add ((uint32_t) r.nextInt (256), clap::parameterId (row.id), row.start + r.nextDouble() * (row.end - row.start));
            }
            Output out;
            events.seal();
            // Starts after the event vectors are filled and sealed, so the test's own allocations
            // stay out of the count. Releases count too, since freeing memory is no better on the
            // audio thread.
            HeapCounter counter;
            EXPECT_EQ (run (*plugin, b, events, out), CLAP_PROCESS_CONTINUE);
            allocations += counter.allocations() + counter.releases();
        }
        EXPECT_EQ (allocations, 0u) << channels << " channel(s)";
        EXPECT_TRUE (test::allFinite (b));
        EXPECT_GT (host.callbacks, 0) << "the host is asked to let the parameters learn its values";
        plugin->deactivate();
        c->destroy (c);
    }
}

// An edit in the editor reaches the host as a gesture around its value, in that order, and
// the engine runs it at once.
TEST_F (Clap, EditorEditsReachTheHostAsGestures)
{
    FakeHost host;
    auto* plugin = new clap::Plugin (&host.host, 2);
    const auto* c = plugin->clapPlugin();
    ASSERT_TRUE (c->init (c));
    ASSERT_TRUE (plugin->activate (48000.0, 256));

    auto* drive = plugin->getProcessor().getValueTreeState().getParameter ("drive");
    drive->beginChangeGesture();
    drive->setValueNotifyingHost (0.25f);
    drive->endChangeGesture();
    EXPECT_GT (host.flushes, 0);

    const auto id = clap::parameterId ("drive");
    double value = 0;
    // The new value can be read before any block has run. It comes in the parameter's own units,
    // hence the conversion of 0.25.
    ASSERT_TRUE (plugin->paramValue (id, &value));
    EXPECT_FLOAT_EQ ((float) value, drive->convertFrom0to1 (0.25f));

    juce::AudioBuffer<float> b (2, 64);
    // Silent and without input events, so whatever comes out stems from the edit.
    b.clear();
    Events events;
    events.seal();
    Output out;
    run (*plugin, b, events, out);
    const std::vector<std::pair<uint16_t, clap_id>> expected { { CLAP_EVENT_PARAM_GESTURE_BEGIN, id },
                                                               { CLAP_EVENT_PARAM_VALUE, id },
                                                               { CLAP_EVENT_PARAM_GESTURE_END, id } };
    EXPECT_EQ (out.events, expected);

    Output again;
    run (*plugin, b, events, again);
    EXPECT_TRUE (again.events.empty()) << "each edit is told once";
    c->destroy (c);
}

TEST_F (Clap, RefusesRatesTheEngineCannotPrepareFor)
{
    FakeHost host;
    auto* plugin = new clap::Plugin (&host.host, 2);
    const auto* c = plugin->clapPlugin();
    ASSERT_TRUE (c->init (c));
    // Covers zero, negative, infinite and NaN rates, and finite ones too low or too high. The
    // valid rate afterwards shows that a refusal does not leave the plug-in stuck.
    for (double rate : { 0.0, -48000.0, std::numeric_limits<double>::infinity(), std::nan (""), 10.0, 5.0e6 })
        EXPECT_FALSE (plugin->activate (rate, 512)) << rate;
    EXPECT_TRUE (plugin->activate (44100.0, 512));
    c->destroy (c);
}
