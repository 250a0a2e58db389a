// The editor as an X11 UI. It shows the instance's own processor (instance access), so meters,
// tempo and preset name need no messages; parameter edits go to the host through its ports,
// and the host's port values come back into the parameters the editor shows.
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <limits>

#include "ui/platform/HostWindow.h"
#include "lv2/Lv2Plugin.h"
#include "plugin/EditorSize.h"
#include "ui/pages/CorvaneEditor.h"
#include "ui/widgets/Palette.h"

namespace corvane::lv2
{
namespace
{
using namespace hostwindow;

// Keys: a window embedded in a host's window loses the keyboard to it whenever the host takes
// it back, and the host then forwards its keys to the window, which the framework hands to no
// control. Such keys go to the control that last had the keyboard, as in a window of the
// editor's own; keys the editor does not use (space for the transport) go on to the host.
class EditorUi : private juce::Component,
                 private juce::ComponentListener,
                 private juce::FocusChangeListener,
                 private juce::AudioProcessorParameter::Listener
{
public:
    EditorUi (Plugin& pluginIn, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn, LV2UI_Widget parent,
              const LV2UI_Resize* resizeIn, const LV2UI_Touch* touchIn, LV2UI_Widget* widget)
        : plugin (pluginIn),
          write (writeIn),
          controller (controllerIn),
          resizeFeature (resizeIn),
          touchFeature (touchIn)
    {
        auto& processor = plugin.getProcessor();
        for (size_t i = 0; i < (size_t) numParameterPorts; ++i)
        {
            parameters[i] = processor.getValueTreeState().getParameter (parameterTable()[i].id);
            parameters[i]->addListener (this);
        }
        hostValues.fill (std::numeric_limits<float>::quiet_NaN());

        plugin.editorTakesMeters = true;
        editor.reset (processor.createEditorIfNeeded());

        setOpaque (true);
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
        // Resizable, so that the window's size hints carry the editor's own limits: a fixed
        // window would announce its current size as the minimum, and hosts hold the window
        // to it from then on.
        addToDesktop (juce::ComponentPeer::windowIsResizable, parent);
        limits.setSizeLimits (EditorSize::minimumWidth, EditorSize::minimumHeight, EditorSize::maximumWidth, EditorSize::maximumHeight);
        if (auto* peer = getPeer())
            peer->setConstrainer (&limits);
        editor->addComponentListener (this);
        *widget = getWindowHandle();
        parentWindow = (juce::uint64) (juce::pointer_sized_uint) parent;
        setVisible (true);
        requestHostSize();
        // The framework sizes the window again at its first paint, dropping the limits; with
        // that paint done here, the limits are in place before the host first looks at them.
        if (auto* peer = getPeer())
        {
            peer->performAnyPendingRepaintsNow();
            announceSizeLimits (*peer);
        }
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~EditorUi() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        for (auto* p : parameters)
            p->removeListener (this);
        editor->removeComponentListener (this);
        plugin.getProcessor().editorBeingDeleted (editor.get());
        editor.reset();
        plugin.editorTakesMeters = false;
    }

    // A control port's value from the host: automation, the host's own controls, presets.
    void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* data)
    {
        // Format 0 is LV2's plain float for a control port. Meter and latency ports lie at or
        // above numParameterPorts and are ignored here.
        if (port >= numParameterPorts || format != 0 || size != sizeof (float) || data == nullptr)
            return;
        const float v = *static_cast<const float*> (data);
        if (! std::isfinite (v))
            return;

        hostValues[port] = v;
        auto* p = parameters[port];
        const float normalised = p->convertTo0to1 (v);
        if (p->getValue() != normalised)
        {
            // setValueNotifyingHost calls the listeners synchronously, so parameterValueChanged
            // runs while the flag is set and does not echo the value to the host.
            const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
            p->setValueNotifyingHost (normalised);
        }
    }

    void idle()
    {
        loop.dispatchPending();
        followHostWindow();
        // The framework rewrites the hints without the limits whenever it sizes the window, not
        // always where this code would see it: for a while after each change they go out again.
        if (auto* peer = getPeer(); peer != nullptr && idleCount <= hintsRewrites * hintsPeriod && idleCount++ % hintsPeriod == 0)
            announceSizeLimits (*peer);
        for (size_t i = 0; i < pending.size(); ++i)
            if (pending[i].exchange (false))
                sendToHost (i);
    }

    int hostResized (int width, int height)
    {
        // Without the flag, the editor's own resize below would come back through
        // componentMovedOrResized as a new size request to the host.
        const juce::ScopedValueSetter<bool> fromHost (hostRequestedResize, true);
        setSize (width, height);
        return 0;
    }

private:
    void sendToHost (size_t i)
    {
        const auto* p = parameters[i];
        // Ports carry the parameter's own units, while getValue is normalised to 0..1.
        const float v = p->convertFrom0to1 (p->getValue());
        if (v == hostValues[i])
            return;
        // Recorded before the call: if the host answers from inside write with another port value,
        // portEvent stores that one and it must not be overwritten.
        hostValues[i] = v;
        write (controller, (uint32_t) i, sizeof (float), 0, &v);
    }

    // The processor's parameter index doubles as port number and array index, so parameters must
    // be registered in the order of parameterTable.
    void parameterValueChanged (int index, float) override
    {
        if (applyingHostValue || index < 0 || index >= (int) numParameterPorts)
            return;
        // The editor edits on this thread and may write at once; a state restore on the
        // host's worker thread waits for the next idle call.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            sendToHost ((size_t) index);
        else
            pending[(size_t) index] = true;
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        // Gestures from other threads are dropped, not queued as values are.
        if (touchFeature != nullptr && index >= 0 && index < (int) numParameterPorts
            && juce::MessageManager::getInstance()->isThisTheMessageThread())
            touchFeature->touch (touchFeature->handle, (uint32_t) index, starting);
    }

    // Whatever size the host gives, the editor takes all of it and fits its canvas inside.
    void resized() override
    {
        const juce::ScopedValueSetter<bool> fromHost (hostRequestedResize, true);
        if (editor != nullptr)
            editor->setBounds (getLocalBounds());
        idleCount = 0;
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (palette::windowBackground)); }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && ! hostRequestedResize)
            requestHostSize();
    }

    void requestHostSize()
    {
        setSize (editor->getWidth(), editor->getHeight());
        requestedAtMs = juce::Time::getMillisecondCounterHiRes();
        if (resizeFeature != nullptr && resizeFeature->ui_resize != nullptr)
            resizeFeature->ui_resize (resizeFeature->handle, getWidth(), getHeight());
    }

    // A host need not give the size asked for: a toolkit window grows to a larger request but
    // keeps its size for a smaller one, and some hosts keep theirs whatever is asked. Once the
    // host has had time to answer, the editor takes the size of the host's window it sits in,
    // and so fills it (in the editor's shape, with the backdrop around).
    void followHostWindow()
    {
        if (++followCount % followPeriod != 0 || juce::Time::getMillisecondCounterHiRes() - requestedAtMs < hostAnswerMs)
            return;
        const auto host = windowSize (parentWindow);
        if (host.getWidth() > 1 && host.getHeight() > 1 && host.getWidth() <= maximumHostSide && host.getHeight() <= maximumHostSide
            && host != getLocalBounds())
        {
            const juce::ScopedValueSetter<bool> fromHost (hostRequestedResize, true);
            setSize (host.getWidth(), host.getHeight());
        }
    }

    void globalFocusChanged (juce::Component* focused) override
    {
        if (focused != nullptr && editor != nullptr && editor->isParentOf (focused))
            lastFocused = focused;
    }

    // Reached by keys no control used, and by every key while no control has the keyboard.
    bool keyPressed (const juce::KeyPress& key) override
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        const bool offered = focused != nullptr && editor != nullptr && editor->isParentOf (focused);
        if (! offered && editor != nullptr && editor->isShowing())
            if (useKey (key))
                return true;
        // The framework moves the focus on Tab once no control used it.
        if (offered && key.isKeyCode (juce::KeyPress::tabKey))
            return false;

        sendKeyToHostWindow (parentWindow, key);
        return true;
    }

    bool useKey (const juce::KeyPress& key)
    {
        juce::Component* target = lastFocused != nullptr && lastFocused->isShowing() ? lastFocused.getComponent() : nullptr;
        if (target == nullptr)
            if (auto* corvaneEditor = dynamic_cast<CorvaneEditor*> (editor.get()))
                target = &corvaneEditor->getMainPanel();
        if (target == nullptr)
            return false;

        // Takes the keyboard back from the host where it can, for the focus ring and the next keys.
        target->grabKeyboardFocus();

        for (auto* c = target; c != nullptr && c != this; c = c->getParentComponent())
            if (c->keyPressed (key))
                return true;

        const bool tab = key == juce::KeyPress (juce::KeyPress::tabKey);
        const bool shiftTab = key == juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
        if (tab || shiftTab)
        {
            std::unique_ptr<juce::ComponentTraverser> traverser (target->createKeyboardFocusTraverser());
            auto* next = traverser == nullptr ? nullptr
                         : tab               ? traverser->getNextComponent (target)
                                             : traverser->getPreviousComponent (target);
            if (next != nullptr)
            {
                lastFocused = next;
                next->grabKeyboardFocus();
                return true;
            }
        }
        return false;
    }

    HostDrivenMessageLoop loop;
    Plugin& plugin;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* resizeFeature;
    const LV2UI_Touch* touchFeature;
    std::array<juce::RangedAudioParameter*, (size_t) numParameterPorts> parameters {};
    std::array<float, (size_t) numParameterPorts> hostValues {};
    std::array<std::atomic<bool>, (size_t) numParameterPorts> pending {};
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Only limits, no aspect ratio: the window's size hints can carry no more.
    juce::ComponentBoundsConstrainer limits;
    juce::Component::SafePointer<juce::Component> lastFocused;
    juce::uint64 parentWindow = 0;
    static constexpr unsigned hintsPeriod = 8, hintsRewrites = 8; // idle calls, times
    static constexpr unsigned followPeriod = 4;                   // idle calls
    static constexpr double hostAnswerMs = 500.0;
    // Beyond this a host's window is no window the editor belongs in.
    static constexpr int maximumHostSide = 16384;
    unsigned followCount = 0;
    double requestedAtMs = 0.0;
    unsigned idleCount = 0;
    bool applyingHostValue = false;
    bool hostRequestedResize = false;
};

// Walks the null-terminated feature array and accepts a null array. An absent feature and one
// without data both come back as null.
const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

EditorUi* ui (LV2UI_Handle h) { return static_cast<EditorUi*> (h); }

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                          LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    // Instance access passes the plug-in's handle, taken here to be a Plugin. It is not
    // dereferenced until the URI check below has confirmed which plug-in it belongs to.
    auto* plugin = static_cast<Plugin*> (const_cast<void*> (findFeature (features, LV2_INSTANCE_ACCESS_URI)));
    auto* parent = const_cast<void*> (findFeature (features, LV2_UI__parent));
    if (plugin == nullptr || parent == nullptr || write == nullptr
        || (std::strcmp (pluginUri, stereoUri) != 0 && std::strcmp (pluginUri, monoUri) != 0))
        return nullptr;

    // The loop must run on this thread before any component exists.
    HostDrivenMessageLoop loop;
    // The new object's loop member shares the loop before the local one goes, so the message
    // thread does not restart in between.
    return new EditorUi (*plugin, write, controller, parent,
                         static_cast<const LV2UI_Resize*> (findFeature (features, LV2_UI__resize)),
                         static_cast<const LV2UI_Touch*> (findFeature (features, LV2_UI__touch)), widget);
}

const void* extensionData (const char* uri)
{
    // Static, because the host keeps the returned pointer. An idle result of 0 tells the host that
    // the UI is still open.
    static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle h) {
        ui (h)->idle();
        return 0;
    } };
    static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle h, int width, int height) { return ui (h)->hostResized (width, height); } };
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;
    return nullptr;
}
} // namespace
} // namespace corvane::lv2

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    using namespace corvane::lv2;
    static const LV2UI_Descriptor descriptor {
        uiUri,
        instantiate,
        [] (LV2UI_Handle h) {
            // Keeps the host's thread as message thread until delete has finished, base class
            // included.
            HostDrivenMessageLoop loop;
            delete ui (h);
        },
        [] (LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* data) { ui (h)->portEvent (port, size, format, data); },
        extensionData
    };
    // Hosts count the index up until they get null. The single descriptor serves both the stereo
    // and the mono plug-in.
    return index == 0 ? &descriptor : nullptr;
}
