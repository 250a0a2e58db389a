#pragma once

#include <juce_core/juce_core.h>

namespace corvane::PendingFiles
{
// Temporary outputs that an interrupt (Ctrl-C, SIGTERM, SIGHUP) must not leave behind.
// add and remove run on one thread; the signal handler only reads the table.
void installSignalHandlers();
int add (const juce::File& file); // slot, or -1 when the table is full
void remove (int slot);
} // namespace corvane::PendingFiles
