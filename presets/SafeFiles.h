#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace corvane
{
// A full preset or state is a few kilobytes; nothing wildly larger is read into memory.
constexpr size_t maxPresetFileBytes = 16 * 1024 * 1024;

// Reads the whole of file into out. Links are followed, but only a regular file is opened:
// a device, FIFO or socket is refused without blocking. The cap applies to the bytes actually
// read, so a file that grows or lies about its size still fails once it passes maxBytes.
// On failure out is emptied and error holds a short reason for the user.
bool readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out, juce::String& error);

// Replaces target with exactly these bytes or leaves it as it was: the bytes go to a hidden
// scratch file in the same folder, every write is checked (a full disk often shows as a short
// write rather than an error), the size is verified, the data synced, and only then is the
// scratch file renamed over target. A failure removes the scratch file; its message is a
// short reason for the user ("the disk is full").
juce::Result writeFileDurably (const juce::File& target, const void* data, size_t size);
} // namespace corvane
