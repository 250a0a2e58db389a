#include "presets/PluginState.h"

namespace corvane
{
void writePluginState (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destData)
{
    if (auto xml = state.copyState().createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

bool readPluginState (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes))
    {
        if (xml->hasTagName (state.state.getType()))
        {
            state.replaceState (juce::ValueTree::fromXml (*xml));
            return true;
        }
    }
    return false;
}
} // namespace corvane
