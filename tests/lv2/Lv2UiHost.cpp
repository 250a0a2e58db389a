// Opens the bundle's X11 UI as a desktop host does (lilv for the plug-in, the UI library's own
// descriptor, an X window as parent) and checks what the host sees: the UI embeds and asks for
// its size, the host's port values do not come back as edits, and a state restored while the
// UI is open reaches the host's ports. Needs DISPLAY (the test starts its own Xvfb).
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "TestHost.h"

namespace
{
using lv2test::expect;
using lv2test::failures;
using lv2test::mapUri;

// Loads a plug-in and its UI into one process, puts the UI into a window of its own and drives
// both by hand, as no event loop runs here. The plug-in instance is connected and run first,
// because the UI receives its handle on opening. Writes, Size and Block stand in for the host:
// they record the UI's port writes, its requested size and the plug-in's saved state. The write
// count runs on through the whole test, so the checks depend on their order, and the UI is closed
// before the instance it refers to.
struct Writes
{
    // The latest value for each port, while count includes repeated writes to the same one.
    std::map<uint32_t, float> last;
    int count = 0;

    static void write (LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
    {
        auto& w = *static_cast<Writes*> (c);
        // Protocol 0 means a plain float for a control port; messages of other kinds are not
        // counted as edits.
        if (protocol == 0 && size == sizeof (float))
        {
            w.last[port] = *static_cast<const float*> (data);
            ++w.count;
        }
    }
};

// Keeps the latest request. Both fields stay 0 until the UI asks, so a UI that does not ask fails
// the size check.
struct Size
{
    int width = 0, height = 0;
    static int resize (LV2UI_Feature_Handle h, int width, int height)
    {
        *static_cast<Size*> (h) = { width, height };
        return 0;
    }
};

// Holds a single state value. store ignores the key and a later value replaces an earlier one,
// whereas retrieve answers to the plug-in's state key alone.
struct Block
{
    std::vector<uint8_t> bytes;
    uint32_t type = 0;

    static LV2_State_Status store (LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t type, uint32_t)
    {
        auto& b = *static_cast<Block*> (h);
        b.bytes.assign (static_cast<const uint8_t*> (value), static_cast<const uint8_t*> (value) + size);
        b.type = type;
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& b = *static_cast<Block*> (h);
        if (key != mapUri (nullptr, "urn:tarn:corvane:state"))
            return nullptr;
        *size = b.bytes.size();
        *type = b.type;
        *flags = LV2_STATE_IS_POD;
        return b.bytes.data();
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s PLUGIN_URI\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return 1;
    }
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 640, 0, 0, 0);
    XMapWindow (display, parent);
    // Xlib buffers requests. The flush sends the new window to the server, where a UI with an X
    // connection of its own can find it.
    XFlush (display);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == nullptr)
        return 1;

    LV2_URID_Map map { nullptr, mapUri };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature* pluginFeatures[] = { &mapFeature, nullptr };
    LilvInstance* instance = lilv_plugin_instantiate (plugin, 48000.0, pluginFeatures);
    if (instance == nullptr)
        return 1;

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    // The plug-in keeps pointers into this vector, so it must not be resized once the ports are
    // connected.
    std::vector<float> controls (numPorts, 0.0f);
    // Room for four audio ports of 256 frames, enough for stereo in and out. The ports take the
    // offsets 0, 256, 512 and 768 as they come.
    std::vector<float> audio (4 * 256, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, controls.data());
    LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
    // The control inputs alone, which are the ports whose values a host sends to the UI.
    std::vector<uint32_t> parameterPorts;
    std::map<std::string, uint32_t> index;
    uint32_t audioPorts = 0;
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        index[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;
        if (lilv_port_is_a (plugin, port, audioClass))
            lilv_instance_connect_port (instance, i, &audio[256 * audioPorts++]);
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            lilv_instance_connect_port (instance, i, &controls[i]);
            if (lilv_port_is_a (plugin, port, inputClass))
                parameterPorts.push_back (i);
        }
        else
            lilv_instance_connect_port (instance, i, nullptr);
    }
    lilv_instance_activate (instance);
    // One block runs before the UI opens, so the plug-in has met its default port values by then.
    lilv_instance_run (instance, 256);

    // The UI, as a host finds and loads it.
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    const LilvUI* ui = uis != nullptr ? lilv_uis_get (uis, lilv_uis_begin (uis)) : nullptr;
    expect (ui != nullptr, "the plug-in has a UI");
    if (ui == nullptr)
        return 1;
    LilvNode* x11 = lilv_new_uri (world, LV2_UI__X11UI);
    expect (lilv_ui_is_a (ui, x11), "the UI is an X11 UI");
    // lilv allocates the path, so it goes back through lilv_free at the end.
    char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    // RTLD_NOW makes an unresolved symbol fail here and not at some later call. A failure carries
    // through as null to the descriptor check below.
    void* library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
    auto* descriptorFunction = library != nullptr ? (LV2UI_DescriptorFunction) dlsym (library, "lv2ui_descriptor") : nullptr;
    const LV2UI_Descriptor* descriptor = descriptorFunction != nullptr ? descriptorFunction (0) : nullptr;
    expect (descriptor != nullptr && std::strcmp (descriptor->URI, lilv_node_as_uri (lilv_ui_get_uri (ui))) == 0,
            "the UI library describes the UI");
    if (descriptor == nullptr)
        return 1;

    Writes writes;
    Size size;
    LV2UI_Resize resize { &size, Size::resize };
    // Gives the UI the plug-in's own handle, which works because both live in this process.
    LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
    // The window id is a number carried in the pointer itself, not the address of one.
    LV2_Feature parentFeature { LV2_UI__parent, (void*) (uintptr_t) parent };
    LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    // Carries no data; its presence tells the UI that the host will call its idle function.
    LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* uiFeatures[] = { &mapFeature, &instanceFeature, &parentFeature, &resizeFeature, &idleFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    // The pointer to writes comes back as the controller argument of Writes::write.
    LV2UI_Handle handle = descriptor->instantiate (descriptor, argv[1], bundle, Writes::write, &writes, &widget, uiFeatures);
    expect (handle != nullptr && widget != nullptr, "the UI opens inside the host's window");
    if (handle == nullptr)
        return 1;
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    expect (idle != nullptr, "the UI has an idle interface");
    // Each round gives the UI one idle call and then waits until the server has handled this
    // connection's requests.
    auto idleFor = [&] (int times) {
        for (int i = 0; i < times; ++i)
        {
            idle->idle (handle);
            XSync (display, False);
        }
    };
    idleFor (5);
    // Compares the shape with 1200 x 640 by cross multiplication, leaving room for rounding. 600 x
    // 320 gives 0 and 600 x 321 gives 1200, which still passes; 600 x 322 gives 2400 and fails.
    expect (size.width >= 600 && size.height >= 300 && std::abs (size.width * 640 - size.height * 1200) <= 1200,
            "the UI asks for the editor's size, found " + std::to_string (size.width) + " x " + std::to_string (size.height));

    // On opening a host sends every control value; none of them may come back as an edit,
    // or the host would mark the project modified.
    for (const uint32_t i : parameterPorts)
        descriptor->port_event (handle, i, sizeof (float), 0, &controls[i]);
    // A host change (automation, the host's controls) reaches the plug-in and the UI.
    controls[index["drive"]] = 40.0f;
    // The plug-in reads the new value through its connected port in this run; the UI learns of it
    // from the port event that follows.
    lilv_instance_run (instance, 256);
    descriptor->port_event (handle, index["drive"], sizeof (float), 0, &controls[index["drive"]]);
    idleFor (5);
    // Covers the opening, the initial values and the drive change together, as the count has not
    // been reset since the UI opened.
    expect (writes.count == 0, "host values come back as " + std::to_string (writes.count) + " edits");

    // A state restored while the UI is open reaches the host's ports through the UI.
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    Block block;
    state->save (lilv_instance_get_handle (instance), Block::store, &block, 0, pluginFeatures);
    std::string text (block.bytes.begin(), block.bytes.end());
    // No one has moved comp so far, so the state should hold its default of 61.
    const auto at = text.find ("id=\"comp\" value=\"61.0\"");
    expect (at != std::string::npos, "the saved state holds comp 61");
    if (at != std::string::npos)
    {
        // The searched text is 22 characters long and so is its replacement, so the block keeps
        // its size and the length written below stays the same.
        text.replace (at, 22, "id=\"comp\" value=\"12.0\"");
        const uint32_t length = (uint32_t) (text.size() - 9);
        std::memcpy (&text[4], &length, 4);
        block.bytes.assign (text.begin(), text.end());
        // The restore goes to the plug-in alone and the host's own slot still holds 61, so the new
        // value has to come back through the UI's write function.
        state->restore (lilv_instance_get_handle (instance), Block::retrieve, &block, 0, pluginFeatures);
        idleFor (5);
        // The count is tested first, since last[...] would add an entry for a port that was not
        // written.
        expect (writes.last.count (index["comp"]) == 1 && writes.last[index["comp"]] == 12.0f, "the restored comp reaches the host's port");
        // Drive is already at 40 in both the state and the host's port, so writing it again would
        // raise the count to 2 and fail.
        expect (writes.count == 1, "only the restored value is written, found " + std::to_string (writes.count));
    }

    // The UI holds the plug-in's handle and sits in the host's window, so it is closed before
    // either of them goes.
    descriptor->cleanup (handle);
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    lilv_free (binary);
    lilv_free (bundle);
    // Freed after the last use of ui, which belongs to this collection.
    lilv_uis_free (uis);
    // As with any lilv node, these have to go before the world.
    for (auto* node : { uri, audioClass, controlClass, inputClass, x11 })
        lilv_node_free (node);
    lilv_world_free (world);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    // The library stays loaded: the framework inside it keeps threads until the process ends.
    return failures == 0 ? 0 : 1;
}
