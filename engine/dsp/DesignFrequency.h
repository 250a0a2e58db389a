#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
// Filter designs at or above Nyquist are unstable; every fixed or user corner is held
// at 0.45 x the sample rate, the ceiling the EQ and the cuts use.
inline float designFrequency (double sampleRate, float hz) noexcept
{
    return juce::jmin (hz, (float) (0.45 * sampleRate));
}
} // namespace corvane
