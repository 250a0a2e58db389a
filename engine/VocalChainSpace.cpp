#include "engine/VocalChain.h"

namespace corvane
{
void VocalChain::prepareSpace() {}
void VocalChain::resetSpace() {}
void VocalChain::processVocalChorus (juce::AudioBuffer<float>&, int, int, const ChainSettings&) {}
void VocalChain::processShortVerb (juce::AudioBuffer<float>&, int, int, const ChainSettings&) {}
void VocalChain::processReverbSend (juce::AudioBuffer<float>&, const ChainSettings&, int, int) {}
void VocalChain::processDelaySend (juce::AudioBuffer<float>&, const ChainSettings&, int, int) {}
} // namespace corvane
