#include "engine/VocalChain.h"

namespace corvane
{
void VocalChain::prepareTone() {}
void VocalChain::prepareEq() {}
void VocalChain::resetTone() {}
void VocalChain::processEq (juce::AudioBuffer<float>&, int, int, const ChainSettings&) {}
void VocalChain::processDeEss (juce::AudioBuffer<float>&, int, int, const ChainSettings&) {}
void VocalChain::processSaturation (juce::AudioBuffer<float>&, int, int, const ChainSettings&) {}
} // namespace corvane
