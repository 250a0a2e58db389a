// Opens the bundle's X11 UI as a desktop host does (lilv for the plug-in, the UI library's own
// descriptor, an X window as parent) and checks what the host sees: the UI embeds and asks for
// its size, the host's port values do not come back as edits, and a state restored while the
// UI is open reaches the host's ports. Then what lies between the host's window and the UI:
// the size hints, window sizes the host imposes (checked on the window's pixels), keys the host
// forwards after taking the keyboard back, the size a reopened UI asks for, two UIs at once and
// many open/close cycles while audio runs. Needs DISPLAY (the test starts its own Xvfb).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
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

// What the UI asks for; a host that follows it gives its own window that size.
struct Size
{
    int width = 0, height = 0;
    Display* display = nullptr;
    Window window = 0;
    bool follow = true;

    static int resize (LV2UI_Feature_Handle h, int width, int height)
    {
        auto& size = *static_cast<Size*> (h);
        size.width = width;
        size.height = height;
        if (size.follow && size.window != 0)
            XResizeWindow (size.display, size.window, (unsigned) width, (unsigned) height);
        return 0;
    }
};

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

// The editor's backdrop, which fills what the canvas leaves of a window.
constexpr unsigned long backdrop = 0x050813;

struct Box
{
    int left, top, right, bottom; // right and bottom exclusive
};

// Where the pixels of the window that are not backdrop lie, leaving out the resizing corner the
// editor keeps at the window's bottom right.
Box contentBox (Display* display, Window window, int width, int height)
{
    constexpr int corner = 24;
    Box box { width, height, 0, 0 };
    // Reading a window that is not wholly on the screen would end the program.
    XWindowAttributes attributes {};
    if (! XGetWindowAttributes (display, window, &attributes) || attributes.map_state != IsViewable || attributes.width != width
        || attributes.height != height)
        return { 0, 0, 0, 0 };
    XImage* image = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return { 0, 0, 0, 0 };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((XGetPixel (image, x, y) & 0xffffff) != backdrop && (x < width - corner || y < height - corner))
            {
                box.left = std::min (box.left, x);
                box.top = std::min (box.top, y);
                box.right = std::max (box.right, x + 1);
                box.bottom = std::max (box.bottom, y + 1);
            }
    XDestroyImage (image);
    return box;
}

std::string describe (const Box& b)
{
    return std::to_string (b.left) + "," + std::to_string (b.top) + " to " + std::to_string (b.right) + "," + std::to_string (b.bottom);
}

// As an embedding toolkit forwards them: sent to the window's own client.
void sendKey (Display* display, Window window, KeySym symbol)
{
    XKeyEvent event {};
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow (display);
    event.subwindow = None;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode (display, symbol);
    for (int type : { KeyPress, KeyRelease })
    {
        event.type = type;
        XSendEvent (display, window, False, NoEventMask, (XEvent*) &event);
    }
    XFlush (display);
}

void click (Display* display, Window window, int x, int y)
{
    XButtonEvent event {};
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow (display);
    event.subwindow = None;
    event.time = CurrentTime;
    event.x = x;
    event.y = y;
    event.same_screen = True;
    event.button = Button1;
    event.type = ButtonPress;
    XSendEvent (display, window, False, NoEventMask, (XEvent*) &event);
    event.type = ButtonRelease;
    event.state = Button1Mask;
    XSendEvent (display, window, False, NoEventMask, (XEvent*) &event);
    XFlush (display);
}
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
    // Left to itself by the window manager, at the screen's corner, so that every size the UI's
    // window takes lies on the screen, where its pixels can be read.
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    const Window parent = XCreateWindow (display, DefaultRootWindow (display), 0, 0, 1200, 640, 0, DefaultDepth (display, DefaultScreen (display)),
                                         InputOutput, DefaultVisual (display, DefaultScreen (display)), CWOverrideRedirect, &attributes);
    XMapWindow (display, parent);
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
    std::vector<float> controls (numPorts, 0.0f);
    std::vector<float> audio (4 * 256, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, controls.data());
    LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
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
    lilv_instance_run (instance, 256);

    // The UI, as a host finds and loads it.
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    const LilvUI* ui = uis != nullptr ? lilv_uis_get (uis, lilv_uis_begin (uis)) : nullptr;
    expect (ui != nullptr, "the plug-in has a UI");
    if (ui == nullptr)
        return 1;
    LilvNode* x11 = lilv_new_uri (world, LV2_UI__X11UI);
    expect (lilv_ui_is_a (ui, x11), "the UI is an X11 UI");
    char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    void* library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
    auto* descriptorFunction = library != nullptr ? (LV2UI_DescriptorFunction) dlsym (library, "lv2ui_descriptor") : nullptr;
    const LV2UI_Descriptor* descriptor = descriptorFunction != nullptr ? descriptorFunction (0) : nullptr;
    expect (descriptor != nullptr && std::strcmp (descriptor->URI, lilv_node_as_uri (lilv_ui_get_uri (ui))) == 0,
            "the UI library describes the UI");
    if (descriptor == nullptr)
        return 1;

    Writes writes;
    Size size;
    size.display = display;
    size.window = parent;
    LV2UI_Resize resize { &size, Size::resize };
    LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
    LV2_Feature parentFeature { LV2_UI__parent, (void*) (uintptr_t) parent };
    LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* uiFeatures[] = { &mapFeature, &instanceFeature, &parentFeature, &resizeFeature, &idleFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    LV2UI_Handle handle = descriptor->instantiate (descriptor, argv[1], bundle, Writes::write, &writes, &widget, uiFeatures);
    expect (handle != nullptr && widget != nullptr, "the UI opens inside the host's window");
    if (handle == nullptr)
        return 1;
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    expect (idle != nullptr, "the UI has an idle interface");
    auto idleFor = [&] (int times) {
        for (int i = 0; i < times; ++i)
        {
            idle->idle (handle);
            XSync (display, False);
        }
    };
    // Before the first idle call, as a host that shows the window at once reads them.
    {
        XSizeHints hints {};
        long supplied = 0;
        XGetWMNormalHints (display, (Window) (uintptr_t) widget, &hints, &supplied);
        expect ((hints.flags & PMinSize) != 0 && hints.min_width == 900 && hints.min_height == 480,
                "the size limits are announced when the UI opens");
    }
    idleFor (5);
    expect (size.width >= 600 && size.height >= 300 && std::abs (size.width * 640 - size.height * 1200) <= 1200,
            "the UI asks for the editor's size, found " + std::to_string (size.width) + " x " + std::to_string (size.height));

    // On opening a host sends every control value; none of them may come back as an edit,
    // or the host would mark the project modified.
    for (const uint32_t i : parameterPorts)
        descriptor->port_event (handle, i, sizeof (float), 0, &controls[i]);
    // A host change (automation, the host's controls) reaches the plug-in and the UI.
    controls[index["drive"]] = 40.0f;
    lilv_instance_run (instance, 256);
    descriptor->port_event (handle, index["drive"], sizeof (float), 0, &controls[index["drive"]]);
    idleFor (5);
    expect (writes.count == 0, "host values come back as " + std::to_string (writes.count) + " edits");

    // A state restored while the UI is open reaches the host's ports through the UI.
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    Block block;
    state->save (lilv_instance_get_handle (instance), Block::store, &block, 0, pluginFeatures);
    std::string text (block.bytes.begin(), block.bytes.end());
    const auto at = text.find ("id=\"comp\" value=\"61.0\"");
    expect (at != std::string::npos, "the saved state holds comp 61");
    if (at != std::string::npos)
    {
        text.replace (at, 22, "id=\"comp\" value=\"12.0\"");
        const uint32_t length = (uint32_t) (text.size() - 9);
        std::memcpy (&text[4], &length, 4);
        block.bytes.assign (text.begin(), text.end());
        state->restore (lilv_instance_get_handle (instance), Block::retrieve, &block, 0, pluginFeatures);
        idleFor (5);
        expect (writes.last.count (index["comp"]) == 1 && writes.last[index["comp"]] == 12.0f, "the restored comp reaches the host's port");
        expect (writes.count == 1, "only the restored value is written, found " + std::to_string (writes.count));
    }

    const auto* resizeInterface = static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize));
    expect (resizeInterface != nullptr, "the UI takes sizes from the host");
    auto widgetWindow = (Window) (uintptr_t) widget;
    const auto settle = [&] (int milliseconds) {
        for (int t = 0; t < milliseconds; t += 10)
        {
            idle->idle (handle);
            XSync (display, False);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };

    // The window announces the editor's own limits: a host holds the window to them.
    const auto checkHints = [&] (const std::string& when) {
        XSizeHints hints {};
        long supplied = 0;
        XGetWMNormalHints (display, widgetWindow, &hints, &supplied);
        expect ((hints.flags & PMinSize) != 0 && hints.min_width == 900 && hints.min_height == 480,
                when + ": the minimum size announced is the editor's, found " + std::to_string (hints.min_width) + " x "
                    + std::to_string (hints.min_height));
        expect ((hints.flags & PMaxSize) != 0 && hints.max_width == 2400 && hints.max_height == 1280,
                when + ": the maximum size announced is the editor's, found " + std::to_string (hints.max_width) + " x "
                    + std::to_string (hints.max_height));
    };
    checkHints ("at the default size");

    // Sizes a host imposes, as a toolkit resizes an embedded window: the canvas shows whole,
    // centred, and the backdrop fills the rest, with no band of another colour.
    struct Imposed
    {
        const char* name;
        int width, height;
    };
    for (const auto& c : { Imposed { "square", 900, 900 }, Imposed { "very wide", 2400, 500 }, Imposed { "very tall", 700, 1300 },
                           Imposed { "below the minimum", 600, 300 }, Imposed { "larger", 1425, 794 } })
    {
        XResizeWindow (display, parent, (unsigned) c.width, (unsigned) c.height);
        XResizeWindow (display, widgetWindow, (unsigned) c.width, (unsigned) c.height);
        settle (600);
        const double scale = std::min (c.width / 1200.0, c.height / 640.0);
        const double w = 1200.0 * scale, h = 640.0 * scale, left = (c.width - w) / 2.0, top = (c.height - h) / 2.0;
        const auto box = contentBox (display, widgetWindow, c.width, c.height);
        const auto what = std::string (c.name) + " " + std::to_string (c.width) + " x " + std::to_string (c.height) + ": drawn at "
                          + describe (box);
        expect (box.left >= left - 1 && box.top >= top - 1 && box.right <= left + w + 1 && box.bottom <= top + h + 1,
                what + ", outside the canvas fitted inside the window");
        expect (box.right - box.left >= 0.9 * w && box.bottom - box.top >= 0.9 * h, what + ", smaller than the canvas fitted inside the window");
    }
    checkHints ("after the host's sizes");

    // Keys: a click gives DRIVE the keyboard, then the host takes it back (as toolkits do) and
    // forwards its keys to the UI's window.
    XResizeWindow (display, parent, 1200, 640);
    XResizeWindow (display, widgetWindow, 1200, 640);
    settle (300);
    for (const uint32_t i : parameterPorts)
        descriptor->port_event (handle, i, sizeof (float), 0, &controls[i]);
    settle (100);
    writes.last.clear();
    click (display, widgetWindow, 837, 194); // DRIVE's dial on the 1200 x 640 canvas
    settle (200);
    XSetInputFocus (display, parent, RevertToParent, CurrentTime);
    settle (200);
    const float driveBefore = writes.last.count (index["drive"]) != 0 ? writes.last[index["drive"]] : controls[index["drive"]];
    for (int i = 0; i < 3; ++i)
    {
        sendKey (display, widgetWindow, XK_Up);
        settle (150);
    }
    expect (writes.last.count (index["drive"]) == 1 && writes.last[index["drive"]] > driveBefore + 0.5f,
            "Up three times after a click on DRIVE raises it, from " + std::to_string (driveBefore) + " to "
                + (writes.last.count (index["drive"]) != 0 ? std::to_string (writes.last[index["drive"]]) : std::string ("unchanged")));
    sendKey (display, widgetWindow, XK_Tab);
    settle (300);
    sendKey (display, widgetWindow, XK_Up);
    settle (300);
    expect (writes.last.count (index["tone"]) == 1 && writes.last[index["tone"]] > controls[index["tone"]],
            "Tab then Up raises the next knob, TONE");
    const auto writesBeforeSpace = writes.count;
    XEvent pending;
    while (XCheckTypedWindowEvent (display, parent, KeyPress, &pending))
    {
    }
    sendKey (display, widgetWindow, XK_space);
    settle (200);
    XEvent forwarded {};
    const bool spaceReachedHost = XCheckTypedWindowEvent (display, parent, KeyPress, &forwarded)
                                  && XLookupKeysym (&forwarded.xkey, 0) == XK_space;
    expect (spaceReachedHost, "space, which the editor does not use, reaches the host's window");
    expect (writes.count == writesBeforeSpace, "space changes nothing in the plug-in");

    // The size the editor had comes back with it: on reopening, and from a saved state in a new
    // instance (a session saved and opened again with the editor open).
    XResizeWindow (display, parent, 1425, 760);
    resizeInterface->ui_resize (handle, 1425, 760);
    settle (200);
    Block sized;
    state->save (lilv_instance_get_handle (instance), Block::store, &sized, 0, pluginFeatures);
    descriptor->cleanup (handle);
    size = {};
    handle = descriptor->instantiate (descriptor, argv[1], bundle, Writes::write, &writes, &widget, uiFeatures);
    expect (handle != nullptr, "the UI opens again");
    if (handle == nullptr)
        return 1;
    settle (200);
    expect (size.width == 1425 && size.height == 760,
            "the reopened UI asks for the size it had, found " + std::to_string (size.width) + " x " + std::to_string (size.height));
    widgetWindow = (Window) (uintptr_t) widget;
    checkHints ("after reopening");
    descriptor->cleanup (handle);

    // A host that keeps its window's size whatever the UI asks for: the UI takes the host's
    // window's size and shows the whole canvas in it, with no empty space and nothing cut off.
    XResizeWindow (display, parent, 1000, 700);
    XSync (display, False);
    size.follow = false;
    handle = descriptor->instantiate (descriptor, argv[1], bundle, Writes::write, &writes, &widget, uiFeatures);
    expect (handle != nullptr, "the UI opens in a host that keeps its size");
    if (handle == nullptr)
        return 1;
    widgetWindow = (Window) (uintptr_t) widget;
    settle (1200);
    {
        XWindowAttributes kept {};
        XGetWindowAttributes (display, widgetWindow, &kept);
        expect (kept.width == 1000 && kept.height == 700,
                "the UI takes the size of a host's window that kept its own, found " + std::to_string (kept.width) + " x "
                    + std::to_string (kept.height));
        const auto box = contentBox (display, widgetWindow, 1000, 700);
        expect (box.left >= 0 && box.right <= 1000 && box.top >= 0 && box.bottom <= 700 && box.right - box.left >= 900 && box.top >= 700 / 2 - 267 - 2,
                "the whole canvas shows in the host's window, drawn at " + describe (box));
    }
    descriptor->cleanup (handle);
    size.follow = true;
    XResizeWindow (display, parent, 1425, 760);
    XSync (display, False);

    LilvInstance* second = lilv_plugin_instantiate (plugin, 48000.0, pluginFeatures);
    expect (second != nullptr, "a second instance");
    if (second == nullptr)
        return 1;
    std::vector<float> secondControls (controls);
    std::vector<float> secondAudio (audio.size(), 0.0f);
    for (uint32_t i = 0, a = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        if (lilv_port_is_a (plugin, port, audioClass))
            lilv_instance_connect_port (second, i, &secondAudio[256 * a++]);
        else if (lilv_port_is_a (plugin, port, controlClass))
            lilv_instance_connect_port (second, i, &secondControls[i]);
        else
            lilv_instance_connect_port (second, i, nullptr);
    }
    lilv_instance_activate (second);
    const auto* secondState = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (second, LV2_STATE__interface));
    secondState->restore (lilv_instance_get_handle (second), Block::retrieve, &sized, 0, pluginFeatures);
    lilv_instance_run (second, 256);

    // Two UIs at once, then closed in the order they opened while the other stays live.
    Size secondSize;
    LV2UI_Resize secondResize { &secondSize, Size::resize };
    LV2_Feature secondInstanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (second) };
    LV2_Feature secondResizeFeature { LV2_UI__resize, &secondResize };
    const LV2_Feature* secondFeatures[] = { &mapFeature, &secondInstanceFeature, &parentFeature, &secondResizeFeature, &idleFeature, nullptr };
    Writes secondWrites;
    size = {};
    handle = descriptor->instantiate (descriptor, argv[1], bundle, Writes::write, &writes, &widget, uiFeatures);
    LV2UI_Widget secondWidget = nullptr;
    LV2UI_Handle secondHandle = descriptor->instantiate (descriptor, argv[1], bundle, Writes::write, &secondWrites, &secondWidget, secondFeatures);
    expect (handle != nullptr && secondHandle != nullptr, "two UIs open at once");
    if (handle == nullptr || secondHandle == nullptr)
        return 1;
    expect (secondSize.width == 1425 && secondSize.height == 760,
            "a UI of a restored state asks for the saved size, found " + std::to_string (secondSize.width) + " x " + std::to_string (secondSize.height));
    for (int i = 0; i < 10; ++i)
    {
        idle->idle (handle);
        idle->idle (secondHandle);
        XSync (display, False);
    }
    descriptor->cleanup (handle);
    resizeInterface->ui_resize (secondHandle, 1000, 533);
    for (int i = 0; i < 10; ++i)
        idle->idle (secondHandle);
    descriptor->cleanup (secondHandle);
    // The plug-in goes at once after its UI, as a host removes it with the editor open.
    lilv_instance_deactivate (second);
    lilv_instance_free (second);

    // Fifty open/close cycles while audio runs.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audioThread ([&] {
        while (! stop.load())
        {
            lilv_instance_run (instance, 256);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    int opened = 0;
    for (int cycle = 0; cycle < 50; ++cycle)
    {
        LV2UI_Handle h = descriptor->instantiate (descriptor, argv[1], bundle, Writes::write, &writes, &widget, uiFeatures);
        if (h == nullptr)
            continue;
        ++opened;
        for (int i = 0; i < 3; ++i)
        {
            idle->idle (h);
            XSync (display, False);
        }
        descriptor->cleanup (h);
    }
    stop = true;
    audioThread.join();
    expect (opened == 50, "fifty UIs opened while audio ran, found " + std::to_string (opened));
    expect (blocks.load() > 0, "audio ran during the cycles");
    for (float v : audio)
        if (! std::isfinite (v))
        {
            expect (false, "the audio stayed finite");
            break;
        }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    lilv_free (binary);
    lilv_free (bundle);
    lilv_uis_free (uis);
    for (auto* node : { uri, audioClass, controlClass, inputClass, x11 })
        lilv_node_free (node);
    lilv_world_free (world);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    // The library stays loaded: the framework inside it keeps threads until the process ends.
    return failures == 0 ? 0 : 1;
}
