/*
 * Wraps six filter coefficients, b0 b1 b2 a0 a1 a2, in a reference-counted object; the values 1 0
 * 0 1 0 0 pass a signal unchanged.
 */
#include "engine/EqDesign.h"

namespace corvane
{
std::array<float, 6> makeBandCoefficientArray (double, int, float, bool, float)
{
    return { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
}

juce::dsp::IIR::Coefficients<float>::Ptr makeBandCoefficients (double sampleRate, int band, float gainDb,
                                                               bool console, float frequencyHz)
{
    return new juce::dsp::IIR::Coefficients<float> (makeBandCoefficientArray (sampleRate, band, gainDb, console, frequencyHz));
}
} // namespace corvane
