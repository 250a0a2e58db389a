// The editor embedded in the host's window. On Linux the host's main thread runs the framework's
// messages from a timer the host drives (timer-support), as the LV2 UI does from its idle call.
#include "clap/ClapPlugin.h"

#include <cstring>

namespace corvane::clap
{
namespace
{
#if JUCE_WINDOWS
constexpr const char* windowApi = CLAP_WINDOW_API_WIN32;
#else
constexpr const char* windowApi = CLAP_WINDOW_API_X11;
#endif
// Asks for about 66 calls a second (1000 / 15), the pace at which an open editor handles its
// messages and picks up host values.
constexpr uint32_t timerPeriodMs = 15;
} // namespace

// Sits between the host's window and the editor. Sizes travel both ways through it: host to editor
// by setHostSize and resized, editor to host by componentMovedOrResized, with hostResizing telling
// the two directions apart.
struct Plugin::Gui final : private juce::Component,
                           private juce::ComponentListener
{
    explicit Gui (Plugin& ownerIn) : owner (ownerIn)
    {
        // The unique_ptr takes ownership here, but the processor still remembers its active
        // editor, hence the editorBeingDeleted call in the destructor.
        editor.reset (owner.processor->createEditorIfNeeded());
        setOpaque (true);
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
        // Added after the first setSize, so laying out the initial size sends no resize request to
        // the host.
        editor->addComponentListener (this);
    }

    ~Gui() override
    {
        // The order matters: no more callbacks into this half-destroyed object, then the processor
        // forgets the editor, and only then is it deleted.
        editor->removeComponentListener (this);
        owner.processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    bool setParent (const clap_window_t* window)
    {
        if (window == nullptr || window->api == nullptr || std::strcmp (window->api, windowApi) != 0)
            return false;
#if JUCE_WINDOWS
        void* handle = window->win32;
#else
        // An X11 window is an integer id, not an address; addToDesktop takes it in pointer form.
        void* handle = (void*) (uintptr_t) window->x11;
#endif
        addToDesktop (0, handle);
        setVisible (true);
        return true;
    }

    void show() { setVisible (true); }
    void hide() { setVisible (false); }

    void size (uint32_t* width, uint32_t* height) const
    {
        *width = (uint32_t) getWidth();
        *height = (uint32_t) getHeight();
    }

    // The nearest size the editor takes: its limits and its aspect ratio.
    void adjust (uint32_t* width, uint32_t* height) const
    {
        // Capped before the cast to int, since a huge unsigned size would turn negative:
        // 4000000000 becomes 32768.
        auto bounds = juce::Rectangle<int> (0, 0, (int) juce::jmin<uint32_t> (*width, 1u << 15),
                                            (int) juce::jmin<uint32_t> (*height, 1u << 15));
        // The flags describe a drag of the bottom and right edges, so the constrainer corrects
        // width and height while the top left corner stays put.
        if (auto* constrainer = editor->getConstrainer())
            constrainer->checkBounds (bounds, getLocalBounds(), {}, false, false, true, true);
        *width = (uint32_t) bounds.getWidth();
        *height = (uint32_t) bounds.getHeight();
    }

    void hints (clap_gui_resize_hints_t* h) const
    {
        h->can_resize_horizontally = true;
        h->can_resize_vertically = true;
        // A ratio of 0 means no fixed ratio, and the hint falls back to 1:1 with preserving off. A
        // ratio of 1.5 is sent as 1500:1000, since the hint holds whole numbers.
        const auto ratio = editor->getConstrainer() != nullptr ? editor->getConstrainer()->getFixedAspectRatio() : 0.0;
        h->preserve_aspect_ratio = ratio > 0.0;
        h->aspect_ratio_width = ratio > 0.0 ? (uint32_t) std::lround (ratio * 1000.0) : 1;
        h->aspect_ratio_height = ratio > 0.0 ? 1000 : 1;
    }

    bool setHostSize (uint32_t width, uint32_t height)
    {
        uint32_t w = width, h = height;
        adjust (&w, &h);
        // Set while setSize runs through resized into the editor. Without it the editor's size
        // callback would answer the host's own resize with a new resize request.
        const juce::ScopedValueSetter<bool> fromHost (hostResizing, true);
        setSize ((int) w, (int) h);
        return true;
    }

    void resized() override
    {
        // Covers the setSize calls that don't come from setHostSize as well. The setter restores
        // the previous value, so nesting inside setHostSize keeps the flag true until that call
        // ends.
        const juce::ScopedValueSetter<bool> fromHost (hostResizing, true);
        if (editor != nullptr)
            editor->setBounds (getLocalBounds());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // The editor's own corner: the host is asked to follow.
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (! wasResized || hostResizing)
            return;
        // Brings this component to the editor's new size first, because the request below reports
        // this component's size.
        setSize (editor->getWidth(), editor->getHeight());
        if (owner.hostGui != nullptr)
            owner.hostGui->request_resize (owner.host, (uint32_t) getWidth(), (uint32_t) getHeight());
    }

    Plugin& owner;
#if ! JUCE_WINDOWS
    // The Component base is built before this member and destroyed after it. The local loops in
    // guiCreate and guiDestroy cover those two moments; this one spans the time between.
    lv2::HostDrivenMessageLoop loop;
#endif
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    clap_id timer = CLAP_INVALID_ID;
    bool hostResizing = false;
};

void Plugin::GuiDeleter::operator() (Gui* g) const noexcept { delete g; }

Plugin::~Plugin()
{
    // The editor must go before the processor it belongs to, and the listeners must be removed
    // while the processor still keeps the parameters alive.
    guiDestroy();
    for (auto* p : parameters)
        p->removeListener (this);
    processor.reset();
}

bool Plugin::guiCreate (const char* api, bool floating)
{
    // A second create without a destroy in between is refused, as are floating windows and other
    // window systems.
    if (guiImpl != nullptr || floating || api == nullptr || std::strcmp (api, windowApi) != 0 || ! isMainThread())
        return false;
#if ! JUCE_WINDOWS
    // Without a timer from the host nothing would run the editor's messages on this thread.
    if (hostTimers == nullptr)
        return false;
    // The loop must run on this thread before any component exists.
    lv2::HostDrivenMessageLoop loop;
#endif
    guiImpl.reset (new Gui (*this));
#if ! JUCE_WINDOWS
    // The host writes the timer's id into the Gui. If it refuses, the finished Gui is torn down
    // again and creation fails, since its messages would never run.
    if (! hostTimers->register_timer (host, timerPeriodMs, &guiImpl->timer))
    {
        guiImpl.reset();
        return false;
    }
#endif
    return true;
}

void Plugin::guiDestroy()
{
    if (guiImpl == nullptr)
        return;
#if ! JUCE_WINDOWS
    lv2::HostDrivenMessageLoop loop;
    // Unregistered while the Gui still exists, because the id is stored in it.
    if (guiImpl->timer != CLAP_INVALID_ID && hostTimers != nullptr)
        hostTimers->unregister_timer (host, guiImpl->timer);
#endif
    guiImpl.reset();
}

void Plugin::onTimer (clap_id id)
{
#if ! JUCE_WINDOWS
    // Other timer ids, and ticks that arrive after guiDestroy, dispatch nothing.
    if (guiImpl != nullptr && id == guiImpl->timer)
        guiImpl->loop.dispatchPending();
#else
    juce::ignoreUnused (id);
#endif
    // Each tick also passes on pending host values, so an open editor follows automation without
    // waiting for the requested callback.
    onMainThread();
}

const clap_plugin_gui_t* Plugin::guiExtension() noexcept
{
    // The entries are matched to clap_plugin_gui_t by position, so their order must not change.
    // The table is shared by all instances; each callback that needs one finds it through
    // plugin_data.
    static const clap_plugin_gui_t gui {
        [] (const clap_plugin_t*, const char* api, bool floating) { return api != nullptr && ! floating && std::strcmp (api, windowApi) == 0; },
        [] (const clap_plugin_t*, const char** api, bool* floating)
        {
            *api = windowApi;
            *floating = false;
            return true;
        },
        [] (const clap_plugin_t* p, const char* api, bool floating) { return static_cast<Plugin*> (p->plugin_data)->guiCreate (api, floating); },
        [] (const clap_plugin_t* p) { static_cast<Plugin*> (p->plugin_data)->guiDestroy(); },
        [] (const clap_plugin_t*, double) { return false; }, // the editor follows the window's own scale
        [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h)
        {
            auto* g = static_cast<Plugin*> (p->plugin_data)->gui();
            if (g == nullptr || w == nullptr || h == nullptr) return false;
            g->size (w, h);
            return true;
        },
        [] (const clap_plugin_t*) { return true; },
        [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
        {
            auto* g = static_cast<Plugin*> (p->plugin_data)->gui();
            if (g == nullptr || hints == nullptr) return false;
            g->hints (hints);
            return true;
        },
        [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h)
        {
            auto* g = static_cast<Plugin*> (p->plugin_data)->gui();
            if (g == nullptr || w == nullptr || h == nullptr) return false;
            g->adjust (w, h);
            return true;
        },
        [] (const clap_plugin_t* p, uint32_t w, uint32_t h)
        {
            auto* g = static_cast<Plugin*> (p->plugin_data)->gui();
            return g != nullptr && g->setHostSize (w, h);
        },
        [] (const clap_plugin_t* p, const clap_window_t* window)
        {
            auto* g = static_cast<Plugin*> (p->plugin_data)->gui();
            return g != nullptr && g->setParent (window);
        },
        [] (const clap_plugin_t*, const clap_window_t*) { return false; },
        [] (const clap_plugin_t*, const char*) {},
        [] (const clap_plugin_t* p)
        {
            auto* g = static_cast<Plugin*> (p->plugin_data)->gui();
            if (g == nullptr) return false;
            g->show();
            return true;
        },
        [] (const clap_plugin_t* p)
        {
            auto* g = static_cast<Plugin*> (p->plugin_data)->gui();
            if (g == nullptr) return false;
            g->hide();
            return true;
        }
    };
    return &gui;
}
} // namespace corvane::clap
