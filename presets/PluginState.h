#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace corvane
{
// The host state block: the whole parameter tree with its preset name.
void writePluginState (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destData);

// Replaces the tree from a block written by writePluginState; anything unreadable is ignored.
bool readPluginState (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes);
} // namespace corvane
