#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace corvane
{
// Tag of the A/B compare slots' child of the state block's root (see CompareSlots).
constexpr const char* compareChildTag = "COMPARE";
// Tag of the editor's child (its window size); states written before it existed have none.
constexpr const char* editorChildTag = "EDITOR";

// The host state block: magic "VC2!", the text length, the whole parameter tree as
// single-line XML, a zero byte. `extraChild` and `editorChild`, when given, are written as more
// children of the root; readers that do not know them carry them along like any unknown child.
void writePluginState (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destData,
                       const juce::XmlElement* extraChild = nullptr, const juce::XmlElement* editorChild = nullptr);

// Restores a block written by writePluginState. Returns false and changes nothing when the
// block is unreadable, its text longer than maxPresetFileBytes, or its root is not the
// state type (letter case ignored). With `compareChild` given, the root's "COMPARE" child is
// handed over there (null when the block has none) instead of entering the parameter tree; the
// same for the "EDITOR" child and `editorChild`.
bool readPluginState (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes,
                      std::unique_ptr<juce::XmlElement>* compareChild = nullptr,
                      std::unique_ptr<juce::XmlElement>* editorChild = nullptr);

// Parses stored state text from its bytes (up to the first zero byte, a leading byte order
// mark skipped). Refuses anything but strict UTF-8, document type declarations and nesting
// deeper than any state tree has, the last two of which the framework's parser would follow
// without bound.
std::unique_ptr<juce::XmlElement> parseStateXml (const char* data, size_t size);

// True when a stored "value" is a finite decimal number that fits a float.
bool isUsableParameterValue (const juce::var& value);

// Swaps the parameter tree for `tree` (under the tree's own lock). Stored values that are not
// usable numbers are first replaced by the parameter's current value, so that parameter stays
// as it was; out-of-range values are left to the parameter's range.
void applyStateTree (juce::AudioProcessorValueTreeState& state, juce::ValueTree tree);
} // namespace corvane
