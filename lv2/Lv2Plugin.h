#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>

#include "engine/BlockRunner.h"
#include "lv2/Lv2Ports.h"
#include "lv2/MessageLoop.h"
#include "plugin/CorvaneProcessor.h"

namespace corvane::lv2
{
// One LV2 instance: the shared processor's engine driven by the control ports. The ports are
// the truth: a port's value reaches the engine when it changes, and a restored state holds
// until the host moves a port again. The processor's parameters learn the values on the way
// out (state saves, the editor), never on the audio thread.
class Plugin
{
public:
    Plugin (double sampleRate, int channels, const LV2_URID_Map* map, int maxBlockSize);
    ~Plugin();

    void connect (uint32_t port, void* data) noexcept;
    void activate();
    void run (uint32_t numSamples) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    CorvaneProcessor& getProcessor() noexcept { return *processor; }

    // While an editor shows this instance, it takes the meter peaks itself.
    std::atomic<bool> editorTakesMeters { false };

private:
    void readTransport() noexcept;
    std::optional<double> numberIn (const LV2_Atom* atom) const noexcept;
    void applyPorts() noexcept;
    bool portsMoved() const noexcept;
    void writeMeters() noexcept;
    // The values the engine runs on from the next block: a port the host moved since the last
    // block counts with its new value. Safe beside run(), which a save may overlap.
    std::array<float, (size_t) numParameterPorts> valuesAsPortsHoldThem() const noexcept;
    void syncParametersTo (const std::array<float, (size_t) numParameterPorts>& values);

    using Values = std::array<std::atomic<float>, (size_t) numParameterPorts>;

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    MessageThreadUse messageThread;
    std::unique_ptr<CorvaneProcessor> processor;
    const int channels;
    const double sampleRate;
    const int blockSize;

    // A port the host leaves unconnected reads this, which never moves and is never applied.
    const float unconnectedPort = std::numeric_limits<float>::quiet_NaN();
    std::array<const float*, (size_t) numParameterPorts> parameterPorts {};
    // The ports' bits as last applied, compared bit for bit: the common no-change block costs one
    // comparison of the whole array when the host keeps the ports side by side (most do).
    std::array<uint32_t, (size_t) numParameterPorts> lastPortBits {};
    bool portsSideBySide = false;
    bool portsReconnected = true;
    // The same values for a state save on another thread, which must see what the ports held
    // when they were last applied.
    std::array<std::atomic<float>, (size_t) numParameterPorts> appliedPortValues {};
    std::array<juce::RangedAudioParameter*, (size_t) numParameterPorts> parameters {};
    Values current {}; // what the engine runs on, in the parameters' units
    std::atomic<bool> keepRestoredValues { false };
    HostTransport transport;
    // The transport as the last time:Position told it; without one the song plays, from an
    // unknown position. The position (quarter notes) runs on between the host's messages.
    bool transportPlaying = true;
    double songPosition = std::numeric_limits<double>::quiet_NaN();

    const LV2_Atom_Sequence* control = nullptr;
    float* latency = nullptr;
    float* inputLevel = nullptr;
    float* outputLevel = nullptr;
    float* gainReduction = nullptr;
    std::array<const float*, 2> inputs {};
    std::array<float*, 2> outputs {};

    juce::AudioBuffer<float> buffer;

    struct Urids
    {
        explicit Urids (const LV2_URID_Map* map);
        LV2_URID atomBlank, atomObject, atomFloat, atomDouble, atomInt, atomLong, atomString, atomChunk;
        LV2_URID timePosition, timeBeatsPerMinute, timeSpeed, timeBeat, timeBeatUnit, timeBar, timeBarBeat, timeBeatsPerBar;
        LV2_URID stateKey, presetNameKey;
    } urids;

    JUCE_DECLARE_NON_COPYABLE (Plugin)
};
} // namespace corvane::lv2
