#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace corvane
{
// Band 0 body (low shelf), 1 mud, 2 presence (peaks), 3 air (high shelf).
// The same design drives the sound and the editor's EQ curve.
juce::dsp::IIR::Coefficients<float>::Ptr makeBandCoefficients (double sampleRate, int band, float gainDb,
                                                               bool console, float frequencyHz);

// The same design as raw biquad coefficients (b0, b1, b2, a0, a1, a2), for writing into an
// existing set on the audio thread.
std::array<float, 6> makeBandCoefficientArray (double sampleRate, int band, float gainDb,
                                               bool console, float frequencyHz);
} // namespace corvane
