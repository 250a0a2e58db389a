#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace corvane
{
class FileRender;

struct FileProgress
{
    juce::String name;
    float fraction = 0.0f;
};

// The bar line for the running files, at most width characters: a bar per file while each
// keeps a readable name, else one bar for them all.
juce::String progressLine (const std::vector<FileProgress>& files, int width);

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
