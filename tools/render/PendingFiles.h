#pragma once

#include <juce_core/juce_core.h>

namespace corvane::PendingFiles
{
// Temporary outputs that no signal may leave behind: every signal whose default action ends the
// process removes them first (SIGPIPE is ignored instead, so that a closed pipe is a write error).
// add and remove run on one thread; the signal handler only reads the table.
//
// On Windows the interrupt arrives on a thread of its own while the files are still open, and an
// open file cannot be removed there: the handler asks the renders to stop (stopRequested), gives
// them a few seconds to close and remove their files and leave, and only then removes what it
// can itself.
void installSignalHandlers();
bool stopRequested() noexcept; // never on other systems: there the handler removes and exits
int add (const juce::File& file); // slot, or -1 when the table is full
void remove (int slot);
} // namespace corvane::PendingFiles
