/*
 * Talks to the X server on Linux about a plugin window and the window around it: it publishes size
 * limits, finds the parent, measures a window and passes keys on. The id parentOf returns has the
 * form windowSize and sendKeyToHostWindow take, with 0 meaning no window. Calls to the server are
 * made under JUCE's X lock.
 */
#include <juce_core/system/juce_TargetPlatform.h>
#if JUCE_LINUX
 // Must be defined before the first JUCE GUI header is included, or the X types used below are not
 // declared.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include "ui/platform/HostWindow.h"

namespace corvane::hostwindow
{
#if JUCE_LINUX
// Returns the X key symbol for a JUCE key, or 0 when there is none. Return, code 0x0d, becomes
// 0xff0d.
unsigned long keySymbolOf (const juce::KeyPress& key)
{
    // The framework's key codes on Linux: X function keys as their low byte with a flag, Tab,
    // Return, Escape and Backspace as their low byte, everything else as its character.
    constexpr int extended = 0x10000000;
    const int code = key.getKeyCode();
    if ((code & extended) != 0)
        return 0xff00ul | (unsigned long) (code & 0xff);
    if (code == juce::KeyPress::tabKey || code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey
        || code == juce::KeyPress::backspaceKey)
        return 0xff00ul | (unsigned long) code;
    if (code > 0 && code < 0x100)
        return (unsigned long) code;
    // X writes characters beyond Latin-1 as their Unicode number plus 0x01000000, so U+0416
    // becomes 0x01000416.
    if (code >= 0x100 && code < 0x110000)
        return 0x01000000ul | (unsigned long) code;
    return 0;
}

void announceSizeLimits (juce::ComponentPeer& peer)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* limits = peer.getConstrainer();
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    if (display == nullptr || limits == nullptr || window == 0)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (auto* hints = x.xAllocSizeHints())
    {
        // The framework's own hints (written on every change of size) hold the size alone.
        const auto bounds = peer.getBounds();
        // The flags tell the window manager which fields are filled in; limits without their flags
        // would be ignored.
        hints->flags = USSize | USPosition | PMinSize | PMaxSize;
        hints->x = bounds.getX();
        hints->y = bounds.getY();
        hints->width = bounds.getWidth();
        hints->height = bounds.getHeight();
        hints->min_width = limits->getMinimumWidth();
        hints->min_height = limits->getMinimumHeight();
        hints->max_width = limits->getMaximumWidth();
        hints->max_height = limits->getMaximumHeight();
        x.xSetWMNormalHints (display, window, hints);
        x.xFree (hints);
        x.xFlush (display);
    }
}

// Gives 0 both on failure and when the parent is the root window, so a nonzero result is a window
// between this one and the root.
juce::uint64 parentOf (juce::ComponentPeer& peer)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    if (display == nullptr || window == 0)
        return 0;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (juce::X11Symbols::getInstance()->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return 0;
    // Xlib allocates the child list even though only the parent is wanted, and the caller has to
    // free it.
    if (children != nullptr)
        juce::X11Symbols::getInstance()->xFree (children);
    return parent == root ? 0 : (juce::uint64) parent;
}

// An empty rectangle stands for no display, no window or a failed query.
juce::Rectangle<int> windowSize (juce::uint64 window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr || window == 0)
        return {};

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (juce::X11Symbols::getInstance()->xGetGeometry (display, (::Drawable) window, &root, &x, &y, &w, &h, &border, &depth) == 0)
        return {};
    return { (int) w, (int) h };
}

void sendKeyToHostWindow (juce::uint64 window, const juce::KeyPress& key)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto symbol = keySymbolOf (key);
    if (display == nullptr || window == 0 || symbol == 0)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // X key events carry a keycode, not a symbol. A symbol the current keyboard map lacks gives 0,
    // and nothing is sent.
    const auto keycode = x.xKeysymToKeycode (display, (KeySym) symbol);
    if (keycode == 0)
        return;

    const auto mods = key.getModifiers();
    XKeyEvent event {};
    event.display = display;
    event.window = (::Window) window;
    event.root = x.xRootWindow (display, x.xDefaultScreen (display));
    event.subwindow = None;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = keycode;
    // Shift and Ctrl together give 1 | 4 = 5; Alt is sent as Mod1.
    event.state = (mods.isShiftDown() ? ShiftMask : 0u) | (mods.isCtrlDown() ? ControlMask : 0u) | (mods.isAltDown() ? Mod1Mask : 0u);

    // A press is followed by its release, so the receiver does not see a key held down. With an
    // empty event mask, X delivers to the client that created the window.
    for (const int type : { 2 /* KeyPress */, KeyRelease })
    {
        event.type = type;
        x.xSendEvent (display, (::Window) window, False, NoEventMask, (XEvent*) &event);
    }
    // No reply is awaited, so the flush is what pushes the queued events out now.
    x.xFlush (display);
}
#else
// Elsewhere these do nothing and return 0 or an empty rectangle, so callers need no platform
// checks.
unsigned long keySymbolOf (const juce::KeyPress&) { return 0; }
void announceSizeLimits (juce::ComponentPeer&) {}
juce::uint64 parentOf (juce::ComponentPeer&) { return 0; }
juce::Rectangle<int> windowSize (juce::uint64) { return {}; }
void sendKeyToHostWindow (juce::uint64, const juce::KeyPress&) {}
#endif
} // namespace corvane::hostwindow
