// A small LV2 host on Debian's lilv library. It links none of the plug-in's code, so it sees
// the bundle only as any LV2 host would: it checks the description, renders files with the
// bundle's presets, and round-trips the plug-in's state.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "TestHost.h"

namespace
{
using lv2test::expect;
using lv2test::failures;
using lv2test::mapUri;
using lv2test::unmapUri;

// The plug-in and this host get their URIDs from the same mapUri, so a number the host writes into
// an atom, or compares a type with, means the same URI on both sides. The handle is null here as
// in the host's own calls to mapUri.
LV2_URID_Map map { nullptr, mapUri };
LV2_URID_Unmap unmap { nullptr, unmapUri };
// The feature points at the struct above instead of holding a copy, so both have static storage
// and outlast every instance made with them.
LV2_Feature mapFeature { LV2_URID__map, &map };
LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
// Only urid:map, as the simplest hosts offer.
const LV2_Feature* features[] = { &mapFeature, &unmapFeature, nullptr };

// Owns the lilv world and each URI node made through uri(). Plug-ins, ports and instances all lean
// on the world, so the functions below declare their World before any Instance; locals are
// destroyed in reverse order, and the world goes last.
struct World
{
    World()
    {
        world = lilv_world_new();
        // Discovers the installed bundles. Without this the plug-in list is empty and plugin()
        // finds nothing.
        lilv_world_load_all (world);
    }
    ~World()
    {
        // The nodes belong to the world, so they are freed before it.
        for (auto* n : nodes)
            lilv_node_free (n);
        lilv_world_free (world);
    }
    // Each call makes a new node and keeps it, even for a URI asked for before. Callers may
    // therefore pass the result straight into a lilv call and must not free it; it stays valid
    // until the World goes.
    LilvNode* uri (const char* text)
    {
        nodes.push_back (lilv_new_uri (world, text));
        return nodes.back();
    }
    // Null if no bundle lists this URI. The plug-in belongs to the world, so callers don't free
    // it.
    const LilvPlugin* plugin (const char* text)
    {
        return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri (text));
    }

    LilvWorld* world = nullptr;
    std::vector<LilvNode*> nodes;
};

// Copies the text, so the node may be freed straight after. A null node, such as a missing label,
// reads as an empty string and needs no check by the caller.
std::string asString (const LilvNode* node) { return node != nullptr ? lilv_node_as_string (node) : std::string(); }

// A whole sound file in memory. Sample ch of frame f is at f * channels + ch, so interleaved holds
// frames * channels values.
struct AudioFile
{
    int channels = 0, rate = 0;
    sf_count_t frames = 0;
    std::vector<float> interleaved;
};

// False only if the file can't be opened, in which case file is left as it was.
bool readFile (const char* path, AudioFile& file)
{
    // libsndfile reads the format field when opening for input, so the struct has to start zeroed.
    SF_INFO info {};
    SNDFILE* f = sf_open (path, SFM_READ, &info);
    if (f == nullptr)
        return false;
    file.channels = info.channels;
    file.rate = info.samplerate;
    file.frames = info.frames;
    file.interleaved.resize ((size_t) (info.frames * info.channels));
    // The readf call counts frames, not samples, so it gets info.frames while the buffer has room
    // for frames times channels.
    sf_readf_float (f, file.interleaved.data(), info.frames);
    sf_close (f);
    return true;
}

// Expects interleaved to hold at least frames * channels samples.
bool writeFile (const char* path, const AudioFile& file)
{
    SF_INFO info {};
    info.channels = file.channels;
    info.samplerate = file.rate;
    // Float samples go to disk without rounding to integers or clipping at full scale, so a later
    // compare with a small tolerance sees what the plug-in put out.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open (path, SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    sf_writef_float (f, file.interleaved.data(), file.frames);
    sf_close (f);
    return true;
}

// The bundle's preset with this label, or null.
const LilvNode* findPreset (World& w, const LilvPlugin* plugin, const std::string& label, LilvNodes*& presets)
{
    // The returned preset is one of the nodes in this collection. The caller frees the collection,
    // also after a null result, and only once it is done with the preset.
    presets = lilv_plugin_get_related (plugin, w.uri (LV2_PRESETS__Preset));
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        // The label may sit in the preset's own file, which the manifest only refers to. It has to
        // be loaded into the world before the label can be queried.
        lilv_world_load_resource (w.world, preset);
        LilvNodes* labels = lilv_world_find_nodes (w.world, preset, w.uri (LILV_NS_RDFS "label"), nullptr);
        // The comparison is finished before the labels are freed, since the text belongs to them.
        const bool match = labels != nullptr && asString (lilv_nodes_get_first (labels)) == label;
        lilv_nodes_free (labels);
        if (match)
            return preset;
    }
    return nullptr;
}

// One running instance with every port connected as a plain host connects it.
struct Instance
{
    // If the plug-in refuses the rate, instance stays null and no port is set up, so callers test
    // instance before they use anything else here.
    Instance (World& w, const LilvPlugin* p, double rate, int blockSizeIn) : plugin (p), blockSize (blockSizeIn)
    {
        instance = lilv_plugin_instantiate (plugin, rate, features);
        if (instance == nullptr)
            return;

        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        // Indexed by port number, not by control number, so audio and atom ports leave unused
        // slots. The plug-in keeps the addresses of these elements, so the vector must not be
        // resized after this.
        controls.assign (numPorts, 0.0f);
        std::vector<float> defaults (numPorts, 0.0f);
        // lilv gives NaN for a port that states no default. Such ports start at 0 below, so the
        // plug-in doesn't read NaN from them.
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, w.uri (LV2_CORE__InputPort));
            if (lilv_port_is_a (plugin, port, w.uri (LV2_CORE__AudioPort)))
            {
                (isInput ? inputs : outputs).emplace_back ((size_t) blockSize, 0.0f);
                (isInput ? inputPorts : outputPorts).push_back (i);
            }
            else if (lilv_port_is_a (plugin, port, w.uri (LV2_CORE__ControlPort)))
            {
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                // Output controls such as the meters are entered too, so their values can be
                // looked up by symbol after a run.
                symbols[asString (lilv_port_get_symbol (plugin, port))] = i;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else if (lilv_port_is_a (plugin, port, w.uri (LV2_ATOM__AtomPort)) && isInput)
            {
                // Kept for writeTransport, which connects a buffer here later. Until then the port
                // is null, and the plug-in has to run without a transport.
                transportPort = i;
                lilv_instance_connect_port (instance, i, nullptr);
            }
            else
            {
                lilv_instance_connect_port (instance, i, nullptr);
            }
        }
        // inputs[k] belongs to port inputPorts[k], and the outputs are paired the same way. The
        // k-th audio port of a direction thus carries channel k of the file.
        for (size_t k = 0; k < inputs.size(); ++k)
            lilv_instance_connect_port (instance, inputPorts[k], inputs[k].data());
        for (size_t k = 0; k < outputs.size(); ++k)
            lilv_instance_connect_port (instance, outputPorts[k], outputs[k].data());
        // Activation comes after every port has been connected, so the first run finds all its
        // buffers in place.
        lilv_instance_activate (instance);
    }

    // Deactivates before freeing, the reverse of the constructor. An instance that was refused has
    // nothing to undo.
    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    // Callback for lilv_state_restore, called for each port value in a preset or project. It only
    // writes the host's copy in controls; the plug-in reads it on its next run. Unknown symbols,
    // and values of another type or of the wrong size, leave the port as it was.
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& me = *static_cast<Instance*> (self);
        const auto it = me.symbols.find (symbol);
        if (it == me.symbols.end())
            return;
        float v = 0.0f;
        if (type == mapUri (nullptr, LV2_ATOM__Float) && size == sizeof (float))
            v = *static_cast<const float*> (value);
        else if (type == mapUri (nullptr, LV2_ATOM__Double) && size == sizeof (double))
            v = (float) *static_cast<const double*> (value);
        else if (type == mapUri (nullptr, LV2_ATOM__Int) && size == sizeof (int32_t))
            v = (float) *static_cast<const int32_t*> (value);
        else
            return;
        me.controls[it->second] = v;
    }

    // Callback for lilv_state_new_from_instance, the counterpart of setPortValue. It returns a
    // pointer into controls, which stays valid as long as the Instance lives. For an unknown
    // symbol it returns null and leaves size and type unwritten.
    static const void* getPortValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& me = *static_cast<Instance*> (self);
        const auto it = me.symbols.find (symbol);
        if (it == me.symbols.end())
            return nullptr;
        *size = sizeof (float);
        *type = mapUri (nullptr, LV2_ATOM__Float);
        return &me.controls[it->second];
    }

    // Renders the whole file in blocks of the host's size.
    AudioFile process (const AudioFile& in)
    {
        // Copying the input gives the output its channels, rate and length; each sample is then
        // overwritten block by block. blockSize must be above zero, or start would never advance.
        AudioFile out = in;
        for (sf_count_t start = 0; start < in.frames; start += blockSize)
            processBlock (in, out, start);
        return out;
    }

    // Renders the block of the host's size that starts at this frame.
    void processBlock (const AudioFile& in, AudioFile& out, sf_count_t start)
    {
        // The last block may be shorter. With 1000 frames and blocks of 256 the runs are 256, 256,
        // 256 and 232 frames.
        const int n = (int) std::min<sf_count_t> (blockSize, in.frames - start);
        // Splits the interleaved frames into one buffer per port. In a stereo file, frame 10 of
        // channel 1 is sample 21. The file may have no more channels than the instance has audio
        // inputs and outputs.
        for (int ch = 0; ch < in.channels; ++ch)
            for (int i = 0; i < n; ++i)
                inputs[(size_t) ch][(size_t) i] = in.interleaved[(size_t) ((start + i) * in.channels + ch)];
        lilv_instance_run (instance, (uint32_t) n);
        // The position was meant for the run just done. An empty sequence replaces it, so later
        // blocks bring no transport event and the plug-in has to carry on from the last one.
        if (transportOnce)
        {
            transportOnce = false;
            writeTransport (nullptr);
        }
        for (int ch = 0; ch < in.channels; ++ch)
            for (int i = 0; i < n; ++i)
                out.interleaved[(size_t) ((start + i) * in.channels + ch)] = outputs[(size_t) ch][(size_t) i];
    }

    // From now on every control port reads a value of its own elsewhere in memory, as hosts
    // that keep a record per port connect them.
    void scatterControls()
    {
        // Each port starts with the value it has now. From here the plug-in no longer reads
        // controls, so a write there, including one by setPortValue, doesn't reach it; control()
        // gives the place that counts.
        for (const auto& [symbol, index] : symbols)
        {
            // Each float has its own allocation, so the vector of pointers may grow without moving
            // a value the plug-in is connected to.
            scattered.push_back (std::make_unique<float> (controls[index]));
            lilv_instance_connect_port (instance, index, scattered.back().get());
            scatteredBySymbol[symbol] = scattered.back().get();
        }
    }

    // The value a control port reads.
    float& control (const std::string& symbol)
    {
        // Looks in whichever store the ports are connected to, so tests can treat both layouts
        // alike. An unknown symbol throws from at() instead of quietly adding an entry.
        return scatteredBySymbol.empty() ? controls[symbols.at (symbol)] : *scatteredBySymbol.at (symbol);
    }

    // From now on every block starts with a transport position at this tempo, as a host's
    // transport sends it (the transport input is optional and stays unconnected otherwise).
    void sendTempo (float bpm)
    {
        // transportOnce stays false, so the buffer isn't swapped after a run and the same event is
        // read again at the start of each block.
        writeTransport ([bpm] (LV2_Atom_Forge& forge) {
            lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, bpm);
        });
    }

    // The next block only gets a full position, as a host's transport sends one when it
    // starts, stops or locates: the tempo, the speed (0 stopped, 1 playing) and the beat.
    // With inBars, the position as a bar and the beat in it (4/4), as Ardour sends it.
    void sendPositionOnce (float bpm, float speed, double beat, bool inBars)
    {
        writeTransport ([=] (LV2_Atom_Forge& forge) {
            lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, bpm);
            lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_TIME__speed));
            lv2_atom_forge_float (&forge, speed);
            if (inBars)
            {
                lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_TIME__bar));
                // Beat 9.5, for instance, becomes bar 2 and beat 1.5 in it: floor (9.5 / 4) is 2,
                // and 9.5 - 4 * 2 is 1.5. Both count from zero.
                lv2_atom_forge_long (&forge, (int64_t) std::floor (beat / 4.0));
                lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_TIME__barBeat));
                lv2_atom_forge_float (&forge, (float) (beat - 4.0 * std::floor (beat / 4.0)));
                lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_TIME__beatsPerBar));
                lv2_atom_forge_float (&forge, 4.0f);
            }
            else
            {
                lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_TIME__beat));
                // The beat goes out as a double here, while the bar form above sends a long and
                // floats. The plug-in has to accept each of these atom types.
                lv2_atom_forge_double (&forge, beat);
            }
            lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_TIME__beatUnit));
            lv2_atom_forge_int (&forge, 4);
        });
        // Set after writing, so the position stays in the buffer for exactly one run; processBlock
        // then clears it.
        transportOnce = true;
    }

    // A sequence of one position object with what `body` writes, or an empty one.
    template <typename Body>
    void writeTransport (Body&& body)
    {
        // Zeroes the buffer before forging. 512 bytes have to hold the sequence, the object and
        // all its keys. The size is the same each time, so only the first call allocates.
        transport.assign (512, 0);
        LV2_Atom_Forge forge;
        // The forge takes its type numbers from the shared map, so they match those the plug-in
        // looks up.
        lv2_atom_forge_init (&forge, &map);
        lv2_atom_forge_set_buffer (&forge, transport.data(), transport.size());
        LV2_Atom_Forge_Frame sequence, object;
        // Opens the sequence. The pops below must come in reverse order, object before sequence,
        // because each closes its own frame.
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        // Decided at compile time: a nullptr body can't be called, so the branch that calls it
        // must not be compiled for that case. What is left is a sequence without events.
        if constexpr (! std::is_same_v<std::decay_t<Body>, std::nullptr_t>)
        {
            // Time 0 puts the event on the first frame of the block, and it has to be written
            // before the event it belongs to.
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, mapUri (nullptr, LV2_TIME__Position));
            body (forge);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
        // Connected again on each write, which also covers the first one, when the port still
        // points to null.
        lilv_instance_connect_port (instance, transportPort, transport.data());
    }

    const LV2_State_Interface* stateInterface() const
    {
        // Null if the plug-in offers no state interface, so callers check the result before they
        // save or restore.
        return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }

    // Borrowed from the World, which must outlive the instance.
    const LilvPlugin* plugin;
    const int blockSize;
    // Null after a refused instantiation, and the sign for callers that nothing here can run.
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::map<std::string, uint32_t> symbols;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<uint32_t> inputPorts, outputPorts;
    uint32_t transportPort = 0;
    std::vector<uint8_t> transport;
    bool transportOnce = false;
    std::vector<std::unique_ptr<float>> scattered;
    // Points into scattered. Empty until scatterControls has run, and control() tells the two
    // layouts apart by that.
    std::map<std::string, float*> scatteredBySymbol;
};

//==============================================================================
// The description as hosts read it.
struct PortCase
{
    const char* symbol;
    // Compared with what unitOf returns, so "" means that the port must state no unit at all.
    const char* unit;                     // unit URI; for the bundle's own units, the symbol or else the render format
    const char* property;                 // a port property that must be present, or ""
    float minimum, maximum, defaultValue; // the default is the start preset's value
    // An empty list means the port is not a choice. Otherwise the position in the list is the port
    // value that selects the label.
    std::vector<const char*> labels;      // scale point labels by index
};

// Gives a standard unit as its full URI and one of the bundle's own as its symbol or format, so a
// single string comparison serves both. A port without a unit gives an empty string.
std::string unitOf (World& w, const LilvPlugin* plugin, const LilvPort* port)
{
    LilvNodes* units = lilv_port_get_value (plugin, port, w.uri (LV2_UNITS__unit));
    std::string result;
    if (units != nullptr && lilv_nodes_size (units) > 0)
    {
        const LilvNode* unit = lilv_nodes_get_first (units);
        result = asString (unit);
        // A unit of the bundle's own is known by the symbol it declares, or its render format.
        if (result.rfind (LV2_UNITS_PREFIX, 0) != 0)
        {
            // lilv returns null when nothing matches, so null tells a missing symbol from a
            // present one. The symbol wins over the render format, which is how a unit can read as
            // "bit" where another reads as "%.1f".
            LilvNodes* symbol = lilv_world_find_nodes (w.world, unit, w.uri (LV2_UNITS__symbol), nullptr);
            LilvNodes* render = lilv_world_find_nodes (w.world, unit, w.uri (LV2_UNITS__render), nullptr);
            result = symbol != nullptr ? asString (lilv_nodes_get_first (symbol))
                     : render != nullptr ? asString (lilv_nodes_get_first (render))
                                         : "?";
            lilv_nodes_free (symbol);
            lilv_nodes_free (render);
        }
    }
    // Freed last, because unit above is one of its nodes.
    lilv_nodes_free (units);
    return result;
}

// Returns the number of parameter ports (the control inputs, which come first).
int checkPlugin (World& w, const char* uri, int channels)
{
    const LilvPlugin* plugin = w.plugin (uri);
    expect (plugin != nullptr, std::string ("plug-in listed: ") + uri);
    if (plugin == nullptr)
        return 0;

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    auto* input = w.uri (LV2_CORE__InputPort);
    auto* output = w.uri (LV2_CORE__OutputPort);
    auto* control = w.uri (LV2_CORE__ControlPort);
    auto* audio = w.uri (LV2_CORE__AudioPort);
    int controlsIn = 0, audioIn = 0, audioOut = 0;
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool in = lilv_port_is_a (plugin, port, input);
        if (lilv_port_is_a (plugin, port, control) && in)
        {
            // controlsIn counts the control inputs so far, so it equals i only while no other port
            // has come between. An audio port at index 3 would make the control at index 4 fail,
            // with controlsIn at 3. The loop over parameters further down, and the list describe()
            // prints, rely on this order.
            expect (i == (uint32_t) controlsIn, "parameter ports come first, in order");
            ++controlsIn;
        }
        if (lilv_port_is_a (plugin, port, audio))
            ++(in ? audioIn : audioOut);
    }
    expect (audioIn == channels && audioOut == channels, std::string (uri) + ": audio ports match the channel count");

    // Nothing is required, so the simplest hosts (which offer no features at all) load it.
    LilvNodes* required = lilv_plugin_get_required_features (plugin);
    // A null collection and an empty one both count as nothing required.
    expect (required == nullptr || lilv_nodes_size (required) == 0, "no required features");
    lilv_nodes_free (required);

    // Searched by designation, the way a host finds it, so the port's symbol doesn't matter.
    const LilvPort* latency = lilv_plugin_get_port_by_designation (plugin, output, w.uri (LV2_CORE__latency));
    expect (latency != nullptr, "a latency output");
    for (const char* meter : { "inputLevel", "outputLevel", "gainReduction" })
    {
        // World::uri makes URI nodes only, so symbols need a string node of their own. It is freed
        // once the lookup is done.
        LilvNode* symbol = lilv_new_string (w.world, meter);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        expect (port != nullptr && lilv_port_is_a (plugin, port, output) && lilv_port_is_a (plugin, port, control),
                std::string ("meter output ") + meter);
    }

    // The same rows are checked on the stereo and the mono plug-in. They are a sample of the
    // parameter ports, not the full list.
    const std::vector<PortCase> cases {
        { "input", LV2_UNITS__db, "", -24.0f, 24.0f, 0.0f, {} },
        { "comp", "%.0f", "", 0.0f, 100.0f, 61.0f, {} },
        { "revReturn", "%.1f", "", 0.0f, 10.0f, 4.0f, {} },
        { "dlyReturn", "%.1f", "", 0.0f, 10.0f, 0.0f, {} },
        { "deess", "%.1f", "", 0.0f, 100.0f, 32.0f, {} },
        { "compOn", "", LV2_CORE__toggled, 0.0f, 1.0f, 1.0f, {} },
        { "eqConsole", "", LV2_CORE__toggled, 0.0f, 1.0f, 0.0f, {} },
        { "body", LV2_UNITS__db, "", -12.0f, 12.0f, -7.8f, {} },
        { "airFreq", LV2_UNITS__hz, "", 5000.0f, 20000.0f, 12000.0f, {} },
        { "fxPhaserFreq", LV2_UNITS__hz, LV2_PORT_PROPS__logarithmic, 200.0f, 5000.0f, 900.0f, {} },
        { "revPreDelay", LV2_UNITS__ms, "", 0.0f, 250.0f, 0.0f, {} },
        { "revDecay", LV2_UNITS__s, "", 0.2f, 10.0f, 2.3f, {} },
        { "revWidth", LV2_UNITS__pc, "", 0.0f, 200.0f, 111.4f, {} },
        { "tone", "%.1f", "", 0.0f, 100.0f, 68.8f, {} },
        { "fxCrushBits", "bit", "", 4.0f, 16.0f, 10.0f, {} },
        { "fxCrushDownsample", "x", "", 1.0f, 40.0f, 4.0f, {} },
        { "revType", "", LV2_CORE__enumeration, 0.0f, 3.0f, 0.0f, { "Cave", "Hall", "Room", "Plate" } },
        { "dlyTime", "", LV2_CORE__integer, 0.0f, 7.0f, 3.0f, { "1/4", "1/4D", "1/4T", "1/8", "1/8D", "1/8T", "1/16", "1/16D" } },
        { "fxTremDiv", "", LV2_CORE__enumeration, 0.0f, 10.0f, 5.0f, { "1/1", "1/2", "1/4", "1/4D", "1/4T", "1/8", "1/8D", "1/8T", "1/16", "1/16T", "1/32" } },
    };

    for (const auto& c : cases)
    {
        LilvNode* symbol = lilv_new_string (w.world, c.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        const std::string name = std::string (uri) + " " + c.symbol;
        expect (port != nullptr, name + " exists");
        if (port == nullptr)
            continue;

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // lilv hands over new nodes that the caller frees, and leaves null for a value the port
        // doesn't state.
        lilv_port_get_range (plugin, port, &def, &min, &max);
        // The default is allowed a small rounding difference, as in -7.8, which has no exact
        // float. The limits must match exactly.
        expect (def != nullptr && std::fabs (lilv_node_as_float (def) - c.defaultValue) < 1.0e-4f, name + " default is the start preset's");
        expect (min != nullptr && lilv_node_as_float (min) == c.minimum, name + " minimum");
        expect (max != nullptr && lilv_node_as_float (max) == c.maximum, name + " maximum");
        for (auto* n : { def, min, max })
            lilv_node_free (n);

        expect (unitOf (w, plugin, port) == c.unit, name + " unit " + c.unit + ", found " + unitOf (w, plugin, port));
        if (*c.property != 0)
            expect (lilv_port_has_property (plugin, port, w.uri (c.property)), name + " has " + c.property);
        // Choices are whole indices, each with its label.
        if (! c.labels.empty())
        {
            // A labelled port needs both properties, whichever of the two its row names:
            // enumeration makes hosts show a list, and integer keeps the values between two
            // choices out.
            expect (lilv_port_has_property (plugin, port, w.uri (LV2_CORE__enumeration))
                        && lilv_port_has_property (plugin, port, w.uri (LV2_CORE__integer)),
                    name + " is an integer enumeration");
            LilvScalePoints* points = lilv_port_get_scale_points (plugin, port);
            // Keyed by index, because scale points come in no set order. Two points at the same
            // index would fall together here and show up in the count below.
            std::map<int, std::string> found;
            LILV_FOREACH (scale_points, i, points)
            {
                const LilvScalePoint* p = lilv_scale_points_get (points, i);
                const float v = lilv_node_as_float (lilv_scale_point_get_value (p));
                expect (v == std::round (v), name + " scale point at a whole index");
                found[(int) v] = asString (lilv_scale_point_get_label (p));
            }
            lilv_scale_points_free (points);
            // The count is checked before the labels, because found[k] in the next loop adds an
            // empty entry for each index that is missing.
            expect (found.size() == c.labels.size(), name + " scale point count");
            for (size_t k = 0; k < c.labels.size(); ++k)
                expect (found[(int) k] == c.labels[k], name + " index " + std::to_string (k) + " reads " + c.labels[k]);
        }
        else if (*c.property == 0)
        {
            // Reached only by rows with neither labels nor a property, so a logarithmic port must
            // say so in its row.
            expect (! lilv_port_has_property (plugin, port, w.uri (LV2_PORT_PROPS__logarithmic)), name + " is linear");
        }
    }

    // Every continuous parameter port has a unit, as its value shows in the editor.
    for (int i = 0; i < controlsIn; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, (uint32_t) i);
        // Switches and choices show a state or a label instead of a number, so they are left out.
        if (lilv_port_has_property (plugin, port, w.uri (LV2_CORE__toggled)) || lilv_port_has_property (plugin, port, w.uri (LV2_CORE__enumeration)))
            continue;
        expect (! unitOf (w, plugin, port).empty(), std::string (uri) + " " + asString (lilv_port_get_symbol (plugin, port)) + " has a unit");
    }

    // The factory presets, each named and in its bank.
    LilvNodes* presets = lilv_plugin_get_related (plugin, w.uri (LV2_PRESETS__Preset));
    // Keyed by label, so presets that share a name count once; the check for 22 therefore asks for
    // 22 different names.
    std::map<std::string, std::string> banks;
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        // Has to come before the queries below, which would otherwise miss what only the preset's
        // own file says.
        lilv_world_load_resource (w.world, preset);
        LilvNode* label = lilv_world_get (w.world, preset, w.uri (LILV_NS_RDFS "label"), nullptr);
        LilvNode* bank = lilv_world_get (w.world, preset, w.uri (LV2_PRESETS__bank), nullptr);
        // Without a bank there is nothing to ask for a label. The preset is then listed with an
        // empty bank name.
        LilvNode* bankLabel = bank != nullptr ? lilv_world_get (w.world, bank, w.uri (LILV_NS_RDFS "label"), nullptr) : nullptr;
        banks[asString (label)] = asString (bankLabel);
        // The count is of state properties alone; the port values in a preset are not part of it.
        LilvState* state = lilv_state_new_from_world (w.world, &map, preset);
        expect (state != nullptr && lilv_state_get_num_properties (state) == 1, asString (label) + " carries its name as state");
        if (state != nullptr)
            lilv_state_free (state);
        for (auto* n : { label, bank, bankLabel })
            lilv_node_free (n);
    }
    lilv_nodes_free (presets);
    expect (banks.size() == 22, std::string (uri) + ": 22 presets, found " + std::to_string (banks.size()));
    const std::vector<std::pair<const char*, const char*>> bankCases {
        { "Brackwell", "FACTORY" },
        { "Init", "FACTORY" },
        { "Quillon Style", "ARTIST STYLES" },
        { "Veyrac Style", "ARTIST STYLES" },
        { "Backs - Wide Double", "BACKS & ADLIBS" },
        { "Adlibs - Tremolo Gate", "BACKS & ADLIBS" },
    };
    for (const auto& [preset, bank] : bankCases)
        expect (banks[preset] == bank, std::string (preset) + " in bank " + bank + ", found \"" + banks[preset] + "\"");
    return controlsIn;
}

// Checks both plug-ins in one world. The result is 1 if failures is not zero, but the symbols are
// printed either way.
int describe (const char* stereo, const char* mono)
{
    World w;
    const int parameters = checkPlugin (w, stereo, 2);
    expect (checkPlugin (w, mono, 1) == parameters, "the mono plug-in has the stereo one's parameter ports");

    // The parameter symbols, for the caller to hold against the renderer's list: a port more
    // or less than the table's rows shows there.
    if (const LilvPlugin* plugin = w.plugin (stereo))
        for (uint32_t i = 0; i < (uint32_t) parameters; ++i)
            std::printf ("%s\n", asString (lilv_port_get_symbol (plugin, lilv_plugin_get_port_by_index (plugin, i))).c_str());
    return failures == 0 ? 0 : 1;
}

//==============================================================================
int render (const char* uri, const char* inPath, const char* outPath, int blockSize, const char* presetLabel, float bpm, bool inBars)
{
    AudioFile in;
    World w;
    const LilvPlugin* plugin = w.plugin (uri);
    if (! readFile (inPath, in) || plugin == nullptr)
    {
        std::fprintf (stderr, "cannot read %s or find %s\n", inPath, uri);
        return 1;
    }

    Instance instance (w, plugin, in.rate, blockSize);
    // The null test has to come first. The channel count must match because processBlock picks the
    // port buffers by the file's channel number.
    if (instance.instance == nullptr || (int) instance.inputs.size() != in.channels)
    {
        std::fprintf (stderr, "cannot run %s on %d channels\n", uri, in.channels);
        return 1;
    }

    if (bpm > 0.0f)
        instance.sendTempo (bpm);

    if (presetLabel != nullptr && *presetLabel != 0)
    {
        // As a host's preset menu does: the preset's state, then its port values.
        LilvNodes* presets = nullptr;
        const LilvNode* preset = findPreset (w, plugin, presetLabel, presets);
        // A preset that isn't found and one that can't be read as state both end as null and take
        // the same way out.
        LilvState* state = preset != nullptr ? lilv_state_new_from_world (w.world, &map, preset) : nullptr;
        if (state == nullptr)
        {
            std::fprintf (stderr, "no preset \"%s\"\n", presetLabel);
            lilv_nodes_free (presets);
            return 1;
        }
        // Port values arrive through setPortValue, and the state goes to the plug-in itself. No
        // block has run yet, so the first one already sees both.
        lilv_state_restore (state, instance.instance, Instance::setPortValue, &instance, 0, features);
        lilv_state_free (state);
        lilv_nodes_free (presets);
    }

    // A negative tempo: the transport stands still for 1.3 s of silence at the song's start,
    // as a host runs a plug-in before its export, then plays from there at that tempo.
    if (bpm < 0.0f)
    {
        // The sign only selects this mode, so -120 is sent as 120. Speed 0 tells the plug-in that
        // the transport is stopped.
        instance.sendPositionOnce (-bpm, 0.0f, 0.0, inBars);
        AudioFile silence = in;
        // At 48 kHz this is 62400 frames. Copying the input beforehand keeps its rate and channel
        // count for the silent pass.
        silence.frames = (sf_count_t) (1.3 * in.rate);
        silence.interleaved.assign ((size_t) (silence.frames * in.channels), 0.0f);
        // The output is dropped; the pass is there to run the plug-in with the transport stopped.
        // Only its first block carries the position, the others an empty sequence.
        instance.process (silence);
        // Waits in the buffer for the first block of the real file, so playback starts exactly at
        // its first frame.
        instance.sendPositionOnce (-bpm, 1.0f, 0.0, inBars);
    }

    return writeFile (outPath, instance.process (in)) ? 0 : 1;
}

//==============================================================================
// State through the plug-in's state interface, as a host stores it with a project.
struct StoredState
{
    // Maps each key to its bytes and their type. Tests change either part to imitate newer or
    // damaged states.
    std::map<LV2_URID, std::pair<std::vector<uint8_t>, LV2_URID>> values;

    // Copies the bytes, since the value is the plug-in's own memory. Storing a key twice keeps the
    // later value.
    static LV2_State_Status store (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        auto* bytes = static_cast<const uint8_t*> (value);
        static_cast<StoredState*> (h)->values[key] = { std::vector<uint8_t> (bytes, bytes + size), type };
        return LV2_STATE_SUCCESS;
    }

    // Hands out a pointer into the map, so the StoredState must stay unchanged while the plug-in
    // restores. An unknown key gives null, which is how a state without a block looks to the
    // plug-in.
    static const void* retrieve (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& values = static_cast<StoredState*> (h)->values;
        const auto it = values.find (key);
        if (it == values.end())
            return nullptr;
        *size = it->second.first.size();
        *type = it->second.second;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return it->second.first.data();
    }

    std::string text (const char* key) const
    {
        const auto it = values.find (mapUri (nullptr, key));
        // Built from the byte range and not from a C string, so zero bytes inside the block, as in
        // its length field, don't cut the text short.
        return it == values.end() ? std::string() : std::string (it->second.first.begin(), it->second.first.end());
    }
};

double largestDifference (const AudioFile& a, const AudioFile& b)
{
    // Buffers of different size count as infinitely far apart, so no finite tolerance accepts
    // them. The loop then only covers the shared length and can't lower the result.
    double worst = a.interleaved.size() == b.interleaved.size() ? 0.0 : INFINITY;
    for (size_t i = 0; i < std::min (a.interleaved.size(), b.interleaved.size()); ++i)
        worst = std::max (worst, (double) std::fabs (a.interleaved[i] - b.interleaved[i]));
    return worst;
}

// Three instances take part: A is set up and saved, B gets A's state by the plug-in's interface
// alone, and C gets ports and state through lilv. B and C must sound like A.
int stateRoundTrip (const char* uri, const char* inPath)
{
    AudioFile in;
    World w;
    const LilvPlugin* plugin = w.plugin (uri);
    if (! readFile (inPath, in) || plugin == nullptr)
        return 1;
    const char* stateKey = "urn:tarn:corvane:state";

    // A: a preset, then one port moved by the host, as a user sets up a track.
    Instance a (w, plugin, in.rate, 256);
    LilvNodes* presets = nullptr;
    LilvState* nimbra = lilv_state_new_from_world (w.world, &map, findPreset (w, plugin, "Nimbra Style", presets));
    lilv_state_restore (nimbra, a.instance, Instance::setPortValue, &a, 0, features);
    lilv_state_free (nimbra);
    lilv_nodes_free (presets);
    // Written straight to the connected value after the preset, so this port no longer agrees with
    // the preset and the saved state has to carry the difference.
    a.controls[a.symbols["drive"]] = 72.5f;
    // Rendering comes before the save, so the plug-in has seen the moved port by the time it
    // writes its state.
    const AudioFile heardA = a.process (in);

    StoredState saved;
    expect (a.stateInterface() != nullptr, "state interface");
    if (a.stateInterface() == nullptr)
        return 1;
    // Called on the raw handle with the StoredState as the host's side, so the bytes can be
    // inspected and edited below.
    a.stateInterface()->save (a.instance->lv2_handle, StoredState::store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    auto block = saved.text (stateKey);
    // Nine bytes are framing: four of marker, four of length and one at the end. A block with any
    // text in it must be longer than that.
    expect (block.size() > 9 && block.compare (0, 4, "VC2!") == 0, "the state is the VST3 state block");
    expect (block.find ("presetName=\"Nimbra Style\"") != std::string::npos, "the state names the preset chosen in the host's menu");
    expect (block.find ("id=\"drive\" value=\"72.5\"") != std::string::npos, "the state holds the value the host's port set");

    // The block as a later version would write it: a renamed preset and a parameter this one
    // does not know.
    const auto renamed = block.replace (block.find ("Nimbra Style"), 12, "Lead Take 3");
    const auto root = renamed.find ("<CORVANE");
    // The end of the root's opening tag. The unknown parameter goes in directly after it and
    // becomes the root's first child.
    const auto close = renamed.find ('>', root);
    block = renamed.substr (0, close + 1) + "<PARAM id=\"futureKnob\" value=\"0.25\"/>" + renamed.substr (close + 1);
    // The length leaves out the nine framing bytes: a block of 1009 bytes carries 1000. It goes
    // into bytes 4 to 7, and a stale value would no longer fit the edited text.
    const uint32_t length = (uint32_t) (block.size() - 9);
    std::memcpy (&block[4], &length, 4);
    // Only the bytes are exchanged; the type stays as the plug-in stored it.
    saved.values[mapUri (nullptr, stateKey)].first.assign (block.begin(), block.end());

    // B: a fresh instance whose ports stay at their defaults; the restored state must hold.
    Instance b (w, plugin, in.rate, 256);
    // The host's ports are not told about the restore. They still hold defaults when the first
    // block runs, and the plug-in must not take those for changes made by the user.
    b.stateInterface()->restore (b.instance->lv2_handle, StoredState::retrieve, &saved, 0, features);
    const AudioFile heardB = b.process (in);
    expect (largestDifference (heardA, heardB) <= 1.0e-6, "a restored state sounds as the saved instance did");

    StoredState again;
    b.stateInterface()->save (b.instance->lv2_handle, StoredState::store, &again, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    const auto blockB = again.text (stateKey);
    // Saved after a render, so running blocks with ports at their defaults must not have dropped
    // the name or the unknown parameter either.
    expect (blockB.find ("presetName=\"Lead Take 3\"") != std::string::npos, "the preset name survives a restore");
    expect (blockB.find ("futureKnob") != std::string::npos, "an unknown parameter survives a restore");

    // C: the whole project as lilv saves it (ports and state) into a fresh instance.
    LilvState* project = lilv_state_new_from_instance (plugin, a.instance, &map, nullptr, nullptr, nullptr, nullptr,
                                                       Instance::getPortValue, &a, 0, features);
    Instance c (w, plugin, in.rate, 256);
    lilv_state_restore (project, c.instance, Instance::setPortValue, &c, 0, features);
    lilv_state_free (project);
    // drive was moved by hand and isn't the preset's value, so it shows that the project took the
    // port as it stood when saved.
    expect (c.controls[c.symbols["drive"]] == 72.5f && c.controls[c.symbols["fxCrushOn"]] == 1.0f, "a project restores the ports");
    expect (largestDifference (heardA, c.process (in)) <= 1.0e-6, "a restored project sounds as the saved instance did");
    return failures == 0 ? 0 : 1;
}

// A host's preset menu sets the ports, and the session is saved before any block has run; the
// saved state, restored into a new instance, must play that preset (the caller holds the file
// against the renderer's preset). A project saved the same way (ports and state) must too.
int presetThenSave (const char* uri, const char* inPath, const char* outPath, const char* presetLabel)
{
    AudioFile in;
    World w;
    const LilvPlugin* plugin = w.plugin (uri);
    if (! readFile (inPath, in) || plugin == nullptr)
        return 1;

    Instance a (w, plugin, in.rate, 256);
    LilvNodes* presets = nullptr;
    const LilvNode* preset = findPreset (w, plugin, presetLabel, presets);
    LilvState* state = preset != nullptr ? lilv_state_new_from_world (w.world, &map, preset) : nullptr;
    // The state has been built by now, so the collection that owns the preset node can go, also on
    // the early return below.
    lilv_nodes_free (presets);
    if (state == nullptr || a.stateInterface() == nullptr)
        return 1;
    // Moves the host's port values, but without a run the plug-in hasn't read them. The save that
    // follows has to give the preset even so.
    lilv_state_restore (state, a.instance, Instance::setPortValue, &a, 0, features);
    lilv_state_free (state);

    StoredState saved;
    a.stateInterface()->save (a.instance->lv2_handle, StoredState::store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    // Taken from A before any block as well, so both ways of saving face the same situation.
    LilvState* project = lilv_state_new_from_instance (plugin, a.instance, &map, nullptr, nullptr, nullptr, nullptr,
                                                       Instance::getPortValue, &a, 0, features);

    Instance b (w, plugin, in.rate, 256);
    b.stateInterface()->restore (b.instance->lv2_handle, StoredState::retrieve, &saved, 0, features);
    const AudioFile heard = b.process (in);

    // The restored instance saves what it plays.
    StoredState again;
    b.stateInterface()->save (b.instance->lv2_handle, StoredState::store, &again, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    // Compares the whole blocks byte for byte, after B has rendered with its ports at their
    // defaults.
    expect (again.text ("urn:tarn:corvane:state") == saved.text ("urn:tarn:corvane:state"), "a restored state saves as it was restored");

    Instance c (w, plugin, in.rate, 256);
    lilv_state_restore (project, c.instance, Instance::setPortValue, &c, 0, features);
    lilv_state_free (project);
    expect (largestDifference (heard, c.process (in)) <= 1.0e-6, "a project saved right after a preset load plays its state");
    // The file is written even if a check has failed, so it can still be listened to; the result
    // is 0 only if both went well.
    return writeFile (outPath, heard) && failures == 0 ? 0 : 1;
}

//==============================================================================
// What a careless or broken host hands the plug-in: rates it cannot run at, state blocks it
// must refuse with a status, and samples that are no audio.
int hostileHost (const char* uri)
{
    World w;
    const LilvPlugin* plugin = w.plugin (uri);
    if (plugin == nullptr)
        return 1;

    // Puts the rate into the messages, so a failure in one of the loops names the rate it happened
    // at.
    const auto hz = [] (double rate) {
        char text[32];
        std::snprintf (text, sizeof (text), "%g Hz", rate);
        return std::string (text);
    };
    // 999 and 1000001 lie just outside the range whose ends, 1000 and 1000000, must work in the
    // next loop. The others are values that no range test may let through, NaN among them, for
    // which every ordered comparison is false.
    for (double rate : { 0.0, -1.0, (double) NAN, (double) INFINITY, -(double) INFINITY, 999.0, 1.0e6 + 1.0, 1.0e300 })
    {
        LilvInstance* refused = lilv_plugin_instantiate (plugin, rate, features);
        expect (refused == nullptr, "instantiating at " + hz (rate) + " is refused");
        if (refused != nullptr)
            lilv_instance_free (refused);
    }

    // Noise through Brackwell in blocks of 256 at the ends of the range and at 48 kHz, where one
    // block carries a NaN: that block comes out silent with the output meter at its ceiling, and
    // the plug-in plays on.
    for (double rate : { 1000.0, 48000.0, 1.0e6 })
    {
        Instance instance (w, plugin, rate, 256);
        expect (instance.instance != nullptr, "instantiating at " + hz (rate));
        if (instance.instance == nullptr)
            continue;
        // The plug-in writes its meter into this slot of controls on each run.
        const uint32_t meter = instance.symbols["outputLevel"];
        // A fixed start gives the same noise at each rate and in each test run.
        uint32_t seed = 1;
        bool finite = true;
        float lastPeak = 0.0f;
        for (int k = 0; k < 400; ++k)
        {
            for (auto& channel : instance.inputs)
                for (auto& v : channel)
                {
                    // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
                    seed = seed * 1664525u + 1013904223u;
                    // The upper 24 bits, divided by 2 to the 23rd, lie from 0 to just under 2;
                    // less 1 and halved, that is -0.5 to just under 0.5. An upper part of 12582912
                    // gives 1.5, then 0.5, then 0.25.
                    v = 0.5f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
                }
            // One sample in the last channel is enough. The buffers are refilled for block 101, so
            // only this block carries the NaN, and anything odd later comes from what the plug-in
            // kept.
            if (k == 100)
                instance.inputs.back()[17] = NAN;
            lilv_instance_run (instance.instance, 256);
            float peak = 0.0f;
            for (const auto& channel : instance.outputs)
                for (float v : channel)
                {
                    // Tracked apart from the peak, because std::max keeps its first argument when
                    // the second is NaN and would hide it.
                    finite = finite && std::isfinite (v);
                    peak = std::max (peak, std::fabs (v));
                }
            if (k == 100)
                expect (peak == 0.0f && instance.controls[meter] >= 6.0f,
                        "the block with a NaN is silent and the meter shows it at " + hz (rate));
            // Ends as the peak of block 399, long after the NaN, so a plug-in that stayed silent
            // from block 100 on fails the check below.
            lastPeak = peak;
        }
        expect (finite && lastPeak > 0.01f, "the output stays finite and sounds after a NaN at " + hz (rate));
    }

    // State blocks: of the wrong type, damaged, and whole. A refused block changes nothing.
    Instance instance (w, plugin, 48000.0, 256);
    if (instance.instance == nullptr || instance.stateInterface() == nullptr)
        return 1;
    const auto* state = instance.stateInterface();
    const auto handle = instance.instance->lv2_handle;
    StoredState saved;
    state->save (handle, StoredState::store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    const LV2_URID key = mapUri (nullptr, "urn:tarn:corvane:state");
    // Kept whole for its length. Each case below edits its own copy of saved, so the intact block
    // is still there for the last restore.
    const auto whole = saved.values[key];

    StoredState wrongType = saved;
    // The bytes are still good; only the declared type is wrong, so the plug-in has to look at the
    // type and not just at the content.
    wrongType.values[key].second = mapUri (nullptr, LV2_ATOM__String);
    expect (state->restore (handle, StoredState::retrieve, &wrongType, 0, features) == LV2_STATE_ERR_BAD_TYPE,
            "a state block of the wrong type is refused as a bad type");
    StoredState damaged = saved;
    // Cut to half, the block still starts with a valid marker, but its length field promises more
    // than there is.
    damaged.values[key].first.resize (whole.first.size() / 2);
    expect (state->restore (handle, StoredState::retrieve, &damaged, 0, features) == LV2_STATE_ERR_UNKNOWN,
            "a damaged state block is refused");
    StoredState garbage = saved;
    // Not even the marker matches here, so this block fails at an earlier point than the halved
    // one.
    garbage.values[key].first.assign (64, 0xff);
    expect (state->restore (handle, StoredState::retrieve, &garbage, 0, features) == LV2_STATE_ERR_UNKNOWN,
            "a state block of garbage is refused");
    // Comes after the refusals on the same instance, so they must not have left it unable to take
    // a good block.
    expect (state->restore (handle, StoredState::retrieve, &saved, 0, features) == LV2_STATE_SUCCESS, "a whole state block is taken");
    StoredState none;
    // retrieve returns null for every key here. That has to count as success, or loading a preset
    // without a block would be reported as an error.
    expect (state->restore (handle, StoredState::retrieve, &none, 0, features) == LV2_STATE_SUCCESS,
            "a state without a block (a preset's) is taken");
    return failures == 0 ? 0 : 1;
}

// Equal channel count and length, every sample within the tolerance, and not silent.
int compare (const char* a, const char* b, double tolerance)
{
    AudioFile fa, fb;
    if (! readFile (a, fa) || ! readFile (b, fb))
        return 1;
    if (fa.channels != fb.channels || fa.frames != fb.frames)
    {
        std::fprintf (stderr, "shape differs: %d x %ld against %d x %ld\n", fa.channels, (long) fa.frames, fb.channels, (long) fb.frames);
        return 1;
    }
    double peak = 0.0;
    // Taken from the first file alone; within a small tolerance the second can't be far from it.
    // Two silent files would agree perfectly, so the peak has to pass a floor too.
    for (float v : fa.interleaved)
        peak = std::max (peak, (double) std::fabs (v));
    const double worst = largestDifference (fa, fb);
    std::printf ("largest difference %.3g, peak %.3g\n", worst, peak);
    return worst <= tolerance && peak > 1.0e-3 ? 0 : 1;
}
// Ports that move between blocks reach the sound from the next block on, whether the host keeps
// the ports side by side or apart; writing a port's value again, or a value that is not a number,
// changes nothing.
int portMoves (const char* uri, const char* inPath)
{
    AudioFile in;
    World w;
    const LilvPlugin* plugin = w.plugin (uri);
    if (! readFile (inPath, in) || plugin == nullptr)
        return 1;

    constexpr int blockSize = 64;
    Instance still (w, plugin, in.rate, blockSize), moved (w, plugin, in.rate, blockSize),
        apart (w, plugin, in.rate, blockSize), noisy (w, plugin, in.rate, blockSize);
    // Done before the first block, so apart runs with separate ports from the start.
    apart.scatterControls();
    AudioFile outStill = in, outMoved = in, outApart = in, outNoisy = in;
    // Block 40, or frame 2560. The input must reach beyond it for a change to be heard, and beyond
    // block 100 for the NaN below to be tried.
    const sf_count_t moveAt = 40 * blockSize;
    bool differedBefore = false, differedAfter = false, layoutsDiffer = false, noiseHeard = false;
    // Whole blocks only. A shorter rest at the end is neither rendered nor compared.
    for (sf_count_t start = 0; start + blockSize <= in.frames; start += blockSize)
    {
        const auto block = start / blockSize;
        for (auto* instance : { &moved, &apart, &noisy })
        {
            // Ports are written before the block runs, so block 40 itself must already sound
            // different.
            if (start == moveAt)
            {
                instance->control ("drive") = 80.0f;
                instance->control ("fxTremOn") = 1.0f;
            }
            // Block 60. A second move on its own shows that changes are still picked up after the
            // first.
            if (start == moveAt + 20 * blockSize)
                instance->control ("mix") = 60.0f;
        }
        // Blocks 63, 66 and so on. mix already has this value since block 60, so a plug-in that
        // reacts to writes instead of changes would give itself away.
        if (block % 3 == 0 && start > moveAt + 20 * blockSize)
            noisy.control ("mix") = 60.0f; // the same value again
        // Written once, but the port holds the NaN for all blocks that follow, so the plug-in has
        // to keep its last good value throughout.
        if (block == 100)
            noisy.control ("output") = std::nanf ("");

        still.processBlock (in, outStill, start);
        moved.processBlock (in, outMoved, start);
        apart.processBlock (in, outApart, start);
        noisy.processBlock (in, outNoisy, start);
        for (sf_count_t i = start * in.channels; i < (start + blockSize) * in.channels; ++i)
        {
            // Compared exactly, with no tolerance: the instances do the same arithmetic on the
            // same input, so any difference means that a port was treated differently.
            const bool differs = outStill.interleaved[(size_t) i] != outMoved.interleaved[(size_t) i];
            (start < moveAt ? differedBefore : differedAfter) |= differs;
            layoutsDiffer |= outMoved.interleaved[(size_t) i] != outApart.interleaved[(size_t) i];
            noiseHeard |= outMoved.interleaved[(size_t) i] != outNoisy.interleaved[(size_t) i];
        }
    }
    expect (! differedBefore, "the output before the move is the unmoved instance's");
    expect (differedAfter, "moved ports change the sound");
    expect (! layoutsDiffer, "ports apart sound as ports side by side");
    expect (! noiseHeard, "a value written again or not a number changes nothing");
    return failures == 0 ? 0 : 1;
}
} // namespace

// argc counts the program and the mode, so describe with its two URIs makes 4. Each mode returns 0
// on success and 1 on failure; a call that fits no mode ends with 2.
int main (int argc, char** argv)
{
    if (argc == 4 && std::strcmp (argv[1], "describe") == 0)
        return describe (argv[2], argv[3]);
    // The preset and the tempo are optional, in that order. An empty preset argument allows a
    // tempo without a preset. atof reads the leading number and ignores the rest, so "-96bar"
    // gives -96 with the position in bars.
    if (argc >= 6 && argc <= 8 && std::strcmp (argv[1], "render") == 0)
        return render (argv[2], argv[3], argv[4], std::atoi (argv[5]), argc >= 7 ? argv[6] : nullptr,
                       argc == 8 ? (float) std::atof (argv[7]) : 0.0f, argc == 8 && std::strstr (argv[7], "bar") != nullptr);
    if (argc == 4 && std::strcmp (argv[1], "state") == 0)
        return stateRoundTrip (argv[2], argv[3]);
    if (argc == 6 && std::strcmp (argv[1], "preset-then-save") == 0)
        return presetThenSave (argv[2], argv[3], argv[4], argv[5]);
    if (argc == 4 && std::strcmp (argv[1], "moves") == 0)
        return portMoves (argv[2], argv[3]);
    if (argc == 3 && std::strcmp (argv[1], "hostile") == 0)
        return hostileHost (argv[2]);
    if (argc == 5 && std::strcmp (argv[1], "compare") == 0)
        return compare (argv[2], argv[3], std::atof (argv[4]));
    std::fprintf (stderr, "usage: %s describe STEREO_URI MONO_URI | render URI IN OUT BLOCK [PRESET [BPM, negative: stopped first, \"bar\" after it: in bars]] | state URI IN"
                          " | preset-then-save URI IN OUT PRESET | moves URI IN | hostile URI | compare A B TOLERANCE\n",
                  argv[0]);
    return 2;
}
