#include "engine/FxRack.h"

namespace corvane
{
void FxRack::prepare (const juce::dsp::ProcessSpec&) { reset(); }
void FxRack::reset() {}
void FxRack::processInserts (juce::AudioBuffer<float>&, int, int, const FxSettings&, double) {}
void FxRack::processWidener (juce::AudioBuffer<float>&, int, int, const FxSettings&) {}
} // namespace corvane
