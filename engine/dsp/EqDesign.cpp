#include "engine/dsp/EqDesign.h"

#include <cmath>

namespace corvane
{
namespace
{
constexpr float minimumFrequency = 20.0f;
constexpr double maximumFrequencyRatio = 0.45;

// The cookbook designs degenerate at a gain of exactly 0 (a peak divides by it, a shelf silences
// every frequency and puts its poles on the unit circle), so the design never goes below a cut of
// 100 dB.
constexpr float minimumDesignGain = 1.0e-5f;

struct BandDesign
{
    float qConsoleOff, qConsoleOn;
};

constexpr BandDesign bandDesigns[] = {
    { 0.71f, 0.5f }, // body, low shelf
    { 1.4f, 0.7f },  // mud, peak
    { 1.1f, 0.6f },  // presence, peak
    { 0.71f, 0.5f }, // air, high shelf
};
} // namespace

std::array<float, 6> makeBandCoefficientArray (double sampleRate, int band, float gainDb, bool console, float frequencyHz)
{
    using Array = juce::dsp::IIR::ArrayCoefficients<float>;

    const float gain = gainDb <= -100.0f ? 0.0f : std::pow (10.0f, gainDb / 20.0f);
    const float frequency = frequencyHz < minimumFrequency
                                ? minimumFrequency
                                : juce::jmin (frequencyHz, (float) (maximumFrequencyRatio * sampleRate));

    band = juce::jlimit (0, 3, band);
    const auto& design = bandDesigns[band];
    const float q = console ? design.qConsoleOn : design.qConsoleOff;
    const float designGain = juce::jmax (gain, minimumDesignGain);

    switch (band)
    {
        case 0: return Array::makeLowShelf (sampleRate, frequency, q, designGain);
        case 3: return Array::makeHighShelf (sampleRate, frequency, q, designGain);
        default: return Array::makePeakFilter (sampleRate, frequency, q, designGain);
    }
}

juce::dsp::IIR::Coefficients<float>::Ptr makeBandCoefficients (double sampleRate, int band, float gainDb,
                                                               bool console, float frequencyHz)
{
    return new juce::dsp::IIR::Coefficients<float> (makeBandCoefficientArray (sampleRate, band, gainDb, console, frequencyHz));
}
} // namespace corvane
