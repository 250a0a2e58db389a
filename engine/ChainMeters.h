#pragma once

#include <atomic>

namespace corvane
{
// What the meters show, gathered since the previous reading.
struct MeterReading
{
    float inputPeak = 0.0f;     // linear peak magnitude
    float outputPeak = 0.0f;    // linear peak magnitude
    float gainReduction = 0.0f; // largest compressor reduction, positive dB
};

// The chain's meters: raised on the audio thread, taken (exchanged with 0) by whoever shows them.
struct ChainMeters
{
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> gainReduction { 0.0f };

    MeterReading take() noexcept
    {
        return { inputPeak.exchange (0.0f), outputPeak.exchange (0.0f), gainReduction.exchange (0.0f) };
    }

    MeterReading peek() const noexcept
    {
        return { inputPeak.load(), outputPeak.load(), gainReduction.load() };
    }

    static void raise (std::atomic<float>& meter, float value) noexcept
    {
        if (value > meter.load (std::memory_order_relaxed))
            meter.store (value, std::memory_order_relaxed);
    }
};
} // namespace corvane
