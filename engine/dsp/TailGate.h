#pragma once

#include <array>

namespace corvane
{
// Lets a reverb's tail end in exact zeros. The framework's reverb network rounds its recursions
// to a fixed step (its guard against denormals), so once the input stops the tail falls to a
// faint tone of a few such steps that never dies, and a host that puts silent plug-ins to sleep
// never can. While the input is silent (below -160 dBFS) the gate watches what the effect adds, in
// windows of a tenth of a second: once that has fallen below -120 dBFS, or has stopped falling
// (a real tail falls by 3.5 dB or more in half a second; the rounding tone, never higher than
// -96 dBFS, by less than 1 dB),
// the owner clears the effect and skips it until sound comes back. Anything louder in a tail
// that still falls is never cut.
class TailGate
{
public:
    // What an effect adds below this (-120 dBFS) once its input is silent may be cut.
    static constexpr float floorLevel = 1.0e-6f;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    bool isAsleep() const noexcept { return asleep; }

    // True when every sample of the channels is silence: below -160 dBFS, where only the last
    // of other stages' decays and filter states stuck at the bottom of the float range live.
    static bool isSilent (const float* const* channels, int numChannels, int numSamples) noexcept;

    // After the effect ran on a block: whether the block's input was silent, and the peak of
    // what the effect added. `settlingSamples` of silence pass before the gate judges (the
    // effect's own delay before its tail starts). True when the owner should clear the effect;
    // the gate then sleeps until wake().
    bool update (bool inputSilent, float addedPeak, int numSamples, int settlingSamples) noexcept;

    void wake() noexcept { asleep = false; }

private:
    static constexpr int historyWindows = 5; // half a second of window peaks
    int windowLength = 4800;
    int silentFor = 0, windowFill = 0, windows = 0;
    float windowPeak = 0.0f;
    std::array<float, historyWindows> history {};
    bool asleep = false;
};
} // namespace corvane
