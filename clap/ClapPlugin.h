#pragma once

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

#include "clap/ClapExtensions.h"
#include "engine/BlockRunner.h"
#include "engine/ChainSettings.h"
#include "engine/Parameters.h"
#include "plugin/CorvaneProcessor.h"
#if ! JUCE_WINDOWS
 #include "lv2/MessageLoop.h"
#endif

namespace corvane::clap
{
constexpr const char* stereoId = "com.tarn.corvane";
constexpr const char* monoId = "com.tarn.corvane.mono";

// The preset a new instance starts on: the parameters' defaults are its values.
constexpr const char* startPresetName = "Brackwell";

// A parameter's CLAP ID: FNV-1a of its permanent string ID, so sessions keep their automation
// whatever the table's order becomes.
constexpr clap_id parameterId (const char* text) noexcept
{
    uint32_t hash = 2166136261u;
    for (; *text != '\0'; ++text)
        hash = (hash ^ (uint8_t) *text) * 16777619u;
    return hash == CLAP_INVALID_ID ? 0 : hash;
}

const clap_plugin_descriptor_t& descriptor (int channels) noexcept;

// One CLAP instance around the shared processor. As in the LV2 wrapper, the values the engine
// runs on live in an array of atomics: host events write them on the audio thread, the editor
// on the main thread, and the processor's parameters learn them on the main thread.
class Plugin final : private juce::AudioProcessorParameter::Listener
{
public:
    Plugin (const clap_host_t* host, int channels);
    ~Plugin() override;

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }
    CorvaneProcessor& getProcessor() noexcept { return *processor; }

    // The calls the host makes, by extension.
    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();
    void reset() noexcept;
    clap_process_status process (const clap_process_t*) noexcept;
    const void* extension (const char* id) const noexcept;
    void onMainThread();

    uint32_t paramCount() const noexcept;
    bool paramInfo (uint32_t index, clap_param_info_t*) const noexcept;
    bool paramValue (clap_id, double*) const noexcept;
    bool valueToText (clap_id, double value, char* text, uint32_t size) const noexcept;
    bool textToValue (clap_id, const char* text, double* value) const noexcept;
    void flush (const clap_input_events_t*, const clap_output_events_t*) noexcept;

    bool saveState (const clap_ostream_t*);
    bool loadState (const clap_istream_t*);

    uint32_t tail() const noexcept;
    bool setRenderMode (clap_plugin_render_mode) noexcept;

    bool isMainThread() const noexcept;

    // The editor, embedded in the host's window.
    struct Gui;
    bool guiCreate (const char* api, bool floating);
    void guiDestroy();
    Gui* gui() const noexcept { return guiImpl.get(); }
    void onTimer (clap_id);
    static const clap_plugin_gui_t* guiExtension() noexcept;

private:
    static constexpr size_t numParams = numParameters;

    int indexOf (clap_id) const noexcept;
    void handleEvent (const clap_event_header_t*) noexcept;
    void setFromHost (size_t index, double value) noexcept;
    void readTransport (const clap_event_transport_t*) noexcept;
    void runSlice (uint32_t start, uint32_t length) noexcept;
    void pushEditorChanges (const clap_output_events_t*) noexcept;
    void syncParametersToValues();
    // The processor's parameter takes the value the engine runs on (main thread).
    void learnValue (size_t index);

    void parameterValueChanged (int index, float) override;
    void parameterGestureChanged (int index, bool starting) override;

    clap_plugin_t plugin {};
    const clap_host_t* host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_gui_t* hostGui = nullptr;

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
#if ! JUCE_WINDOWS
    // Hosts give a plug-in no message loop of its own on Linux (on Windows the host's window
    // messages run the framework's).
    lv2::MessageThreadUse messageThread;
#endif
    std::unique_ptr<CorvaneProcessor> processor;
    const int channels;
    double sampleRate = 48000.0;
    int blockSize = 512;

    std::array<juce::RangedAudioParameter*, numParams> parameters {};
    std::array<float, numParams> defaults {};
    std::array<std::atomic<float>, numParams> current {};
    BlockRunner::Values boundValues;
    HostTransport transport;

    // Editor edits on their way to the host: gesture begin, value, gesture end.
    enum : uint8_t { beginPending = 1, valuePending = 2, endPending = 4 };
    std::array<std::atomic<uint8_t>, numParams> toHost {};
    std::atomic<bool> anyToHost { false };
    // Host values the processor's parameters have not learnt yet.
    std::array<std::atomic<bool>, numParams> fromHost {};
    std::atomic<bool> anyFromHost { false };
    bool applyingHostValues = false;

    juce::AudioBuffer<float> buffer;
    std::array<float*, 2> outputs {};

    struct GuiDeleter { void operator() (Gui*) const noexcept; };
    std::unique_ptr<Gui, GuiDeleter> guiImpl;
};
} // namespace corvane::clap
