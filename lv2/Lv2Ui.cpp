// The editor as an X11 UI. It shows the instance's own processor (instance access), so meters,
// tempo and preset name need no messages; parameter edits go to the host through its ports,
// and the host's port values come back into the parameters the editor shows.
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <limits>

#include "lv2/Lv2Plugin.h"

namespace corvane::lv2
{
namespace
{
// Wraps the processor's editor in a native window inside the host's parent window and keeps
// parameters and control ports in step both ways. portEvent carries host values in, and
// parameterValueChanged carries edits out, either at once or through pending and idle. hostValues
// remembers the value last exchanged per port, so a value is not sent back to the side it came
// from.
class EditorUi : private juce::Component,
                 private juce::ComponentListener,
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
        // NaN compares unequal to everything, itself included, so the first sendToHost for a port
        // goes through unless the host has reported a value by then.
        hostValues.fill (std::numeric_limits<float>::quiet_NaN());

        plugin.editorTakesMeters = true;
        editor.reset (processor.createEditorIfNeeded());

        setOpaque (true);
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
        // Style flags of 0 with the host's window as parent embed this component. The native
        // handle exists only from here on, so the widget is filled in afterwards.
        addToDesktop (0, parent);
        // Listening starts after the first layout; the final size is reported once, by
        // requestHostSize at the end.
        editor->addComponentListener (this);
        *widget = getWindowHandle();
        setVisible (true);
        requestHostSize();
    }

    ~EditorUi() override
    {
        // The parameters belong to the processor, which outlives this object, so they must drop
        // their pointers to it before anything is torn down.
        for (auto* p : parameters)
            p->removeListener (this);
        editor->removeComponentListener (this);
        // The processor must forget its active editor before the editor is deleted, or the next
        // createEditorIfNeeded would hand out a dead pointer.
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
        // exchange clears the flag before the value is read. A change that lands during the send
        // sets it again and goes out on the next idle call.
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

    void resized() override
    {
        const juce::ScopedValueSetter<bool> fromHost (hostRequestedResize, true);
        // The editor's size limits apply here, so it may end up a different size from this
        // component.
        if (editor != nullptr)
            editor->setBoundsConstrained (getLocalBounds());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && ! hostRequestedResize)
            requestHostSize();
    }

    void requestHostSize()
    {
        // This component takes the editor's size first; resized() then runs with the flag set, so
        // the call does not loop back here.
        setSize (editor->getWidth(), editor->getHeight());
        if (resizeFeature != nullptr && resizeFeature->ui_resize != nullptr)
            resizeFeature->ui_resize (resizeFeature->handle, getWidth(), getHeight());
    }

    // Declared first, so it is destroyed after the other members, the editor included. The
    // Component base outlives even this member, which is why the functions that create and delete
    // the object hold a loop of their own.
    HostDrivenMessageLoop loop;
    Plugin& plugin;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* resizeFeature;
    const LV2UI_Touch* touchFeature;
    std::array<juce::RangedAudioParameter*, (size_t) numParameterPorts> parameters {};
    // In the parameters' own units, as the ports carry them.
    std::array<float, (size_t) numParameterPorts> hostValues {};
    std::array<std::atomic<bool>, (size_t) numParameterPorts> pending {};
    std::unique_ptr<juce::AudioProcessorEditor> editor;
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
