/*
 * Keeps one high-pass set and one shelf set, each shared by both filters of its pair, so a
 * coefficient change reaches both channels at once. prepare() makes new sets for the sample rate
 * and has to come before audio, since setTone() computes the shelf from the stored rate.
 */
#include "engine/Saturator.h"

#include <cmath>

namespace corvane
{
namespace
{
constexpr float exciterHz = 3500.0f;
constexpr float shelfHz = 3000.0f;
constexpr float shelfQ = 0.7f;
constexpr float shelfRangeDb = 6.0f;
} // namespace

Saturator::Saturator()
{
    // One set per pair from the start, so setTone only ever writes in place.
    toneFilters[1].coefficients = toneFilters[0].coefficients;
    exciterFilters[1].coefficients = exciterFilters[0].coefficients;
}

void Saturator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    auto exciter = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, exciterHz);
    for (auto& f : exciterFilters)
        f.coefficients = exciter;

    auto shelf = juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, shelfHz, shelfQ, 1.0f);
    for (auto& f : toneFilters)
        f.coefficients = shelf;

    lastTone = -1.0f;
    // Tone 50 means 0 dB, so the shelf starts flat.
    setTone (50.0f);
    reset();
}

void Saturator::reset()
{
    for (auto& f : exciterFilters)
        f.reset();
    for (auto& f : toneFilters)
        f.reset();
}

void Saturator::setTone (float tone) noexcept
{
    if (tone == lastTone)
        return;

    lastTone = tone;
    // Tone 0 to 100 spans -6 to +6 dB: 75 gives 3 dB, a gain of about 1.41.
    const float shelfDb = (tone - 50.0f) / 50.0f * shelfRangeDb;
    *toneFilters[0].coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (
        sampleRate, shelfHz, shelfQ, std::pow (10.0f, shelfDb / 20.0f));
}
} // namespace corvane
