#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace corvane
{
class FileRender;

// Progress on standard error once work has run for about a second: one bar per running
// file on a redrawn line when standard error is a terminal, plain lines otherwise.
class ProgressDisplay
{
public:
    explicit ProgressDisplay (bool enabled);

    void update (const std::vector<FileRender*>& running);

    // Removes the bar line so that other output starts on a clean line.
    void clearLine();

private:
    const bool enabled;
    const bool terminal;
    const double startMs;
    double lastDrawMs = 0.0;
    bool lineShown = false;
};
} // namespace corvane
