#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
// Where an output is really written: a symbolic link is followed to the file it names, so that
// replacing the output writes through the link instead of replacing the link with a file.
juce::File resolveOutputTarget (const juce::File& output);

// This machine's name as temporaries carry it: letters and digits only.
juce::String partFileHost();

// A hidden temporary beside an output, ".NAME.corvane-HOST-PID-N.tmp", its name shortened to stay
// within the file system's limit of 255 bytes however long NAME is. Deleted when destroyed
// unless it was moved into place.
class PartFile
{
public:
    explicit PartFile (const juce::File& target);
    ~PartFile();

    const juce::File& getFile() const noexcept { return file; }

    // Moves the temporary over the target; the target's permissions, when it exists, are kept.
    bool replaceTarget();

    // The temporary has been moved into place by other means.
    void release() noexcept { released = true; }

private:
    const juce::File target;
    juce::File file;
    bool released = false;

    JUCE_DECLARE_NON_COPYABLE (PartFile)
};

// An open failure's system message, named plainly when the process ran out of file handles.
juce::String describeOpenFailure (const juce::String& systemMessage);

// Removes temporaries of PartFile's naming from folder that a run left behind: those whose
// writer on this machine no longer runs, and any older than a day.
void removeStaleParts (const juce::File& folder);
} // namespace corvane
