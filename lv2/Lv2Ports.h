#pragma once

#include <cstdint>

#include "engine/Parameters.h"

// The LV2 plug-ins' identity and port layout, shared by the plug-in, its UI and the
// generator of the bundle's description.
namespace corvane::lv2
{
constexpr const char* stereoUri = "urn:tarn:corvane";
constexpr const char* monoUri = "urn:tarn:corvane:mono";
constexpr const char* uiUri = "urn:tarn:corvane:ui";

// The preset a new instance starts on: the ports' defaults are its values.
constexpr const char* startPresetName = "Brackwell";

// State keys: the whole state block, and the preset name alone (what a bundle preset carries
// besides its port values).
constexpr const char* stateKeyUri = "urn:tarn:corvane:state";
constexpr const char* presetNameKeyUri = "urn:tarn:corvane:presetName";

// One control input per row of the parameter table.
constexpr uint32_t numParameterPorts = (uint32_t) numParameters;

// The parameters come first, in table order; then the atom input for the host's
// transport, the latency and meter outputs, and the audio inputs followed by the outputs.
enum : uint32_t
{
    controlPort = numParameterPorts,
    latencyPort,
    inputLevelPort,
    outputLevelPort,
    gainReductionPort,
    firstAudioPort
};

constexpr uint32_t numPortsFor (int channels) noexcept { return firstAudioPort + 2u * (uint32_t) channels; }

// Meter ports are in dB; the level meters rest at their floor.
constexpr float meterFloorDb = -70.0f;
constexpr float meterCeilingDb = 6.0f;
constexpr float gainReductionCeilingDb = 30.0f;
} // namespace corvane::lv2
