#include "engine/stages/Saturation.h"

#include <cmath>

#include "engine/FastTanh.h"
#include "engine/stages/FilterRun.h"

namespace corvane
{
namespace
{
constexpr float exciterHz = 3500.0f;
constexpr float shelfHz = 3000.0f;
constexpr float shelfQ = 0.7f;
constexpr float shelfRangeDb = 6.0f;
constexpr float driveFloor = 0.001f;
constexpr float toneDeadZone = 0.05f;
constexpr float exciterDrive = 10.0f;
constexpr float exciterLevel = 0.1f * 0.8f;
} // namespace

Saturation::Saturation()
{
    // One set per pair from the start, so setTone only ever writes in place.
    toneFilters[1].coefficients = toneFilters[0].coefficients;
    exciterFilters[1].coefficients = exciterFilters[0].coefficients;
}

void Saturation::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    auto exciter = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, exciterHz);
    for (auto& f : exciterFilters)
        f.coefficients = exciter;

    auto shelf = juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, shelfHz, shelfQ, 1.0f);
    for (auto& f : toneFilters)
        f.coefficients = shelf;

    excited.setSize (1, (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize), false, false, true);

    lastTone = -1.0f;
    setTone (50.0f);
    reset();
}

void Saturation::reset()
{
    for (auto& f : exciterFilters)
        f.reset();
    for (auto& f : toneFilters)
        f.reset();
}

void Saturation::setTone (float tone) noexcept
{
    if (tone == lastTone)
        return;

    lastTone = tone;
    const float shelfDb = (tone - 50.0f) / 50.0f * shelfRangeDb;
    *toneFilters[0].coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (
        sampleRate, shelfHz, shelfQ, std::pow (10.0f, shelfDb / 20.0f));
}

void Saturation::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    if (! (s.colorOn && s.satOn))
        return;

    const float d = s.drive / 100.0f;
    const bool toneActive = std::abs (s.tone - 50.0f) > toneDeadZone;

    if (d <= driveFloor && ! toneActive)
        return;

    setTone (s.tone);
    const int n = block.getNumSamples();
    const float k = 1.0f + 5.0f * d;
    const float invK = 1.0f / k;
    const float exciterGain = exciterLevel * d;

    for (int j = 0; j < block.getNumChannels(); ++j)
    {
        auto* x = block.getWritePointer (j);

        if (d > driveFloor)
        {
            // The exciter's high band, computed for the block beside the signal.
            auto* h = excited.getWritePointer (0);
            juce::FloatVectorOperations::copy (h, x, n);
            runFilter (exciterFilters[(size_t) j], h, n);

            for (int i = 0; i < n; ++i)
                x[i] = tanhOfSample (k * x[i]) * invK + tanhOfSample (exciterDrive * h[i]) * exciterGain;
        }

        if (toneActive) // always so when the drive is below its floor
            runFilter (toneFilters[(size_t) j], x, n);
    }
}
} // namespace corvane
