/*
 * Shows render progress on stderr, as a bar line redrawn in place on a terminal or as occasional
 * plain lines elsewhere. update is meant to be polled: it reads each render's progress and limits
 * its own output by time or by step. progressLine does the layout from names and fractions alone,
 * without touching the terminal. clearLine has to run before other text is printed to the
 * terminal, or that text would land behind the bars.
 */
#include "tools/render/ProgressDisplay.h"

#include "tools/render/FileRender.h"

#include <cstdio>
#include <unistd.h>
#if ! JUCE_WINDOWS
#include <sys/ioctl.h>
#endif

namespace corvane
{
namespace
{
constexpr double delayBeforeShowingMs = 1000.0;
constexpr double redrawIntervalMs = 150.0;
constexpr int plainSteps = 4; // plain lines at 25, 50, 75 %

int terminalWidth()
{
#if JUCE_WINDOWS
    return 80;
#else
    winsize w {};
    // A failed query or an implausibly narrow answer falls back to 80 columns.
    if (::ioctl (STDERR_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 20)
        return w.ws_col;
    return 80;
#endif
}

juce::String bar (const juce::String& name, float fraction, int cells)
{
    // The clamp keeps both repeat counts from going negative if the fraction strays outside 0..1.
    const int filled = juce::jlimit (0, cells, (int) (fraction * (float) cells));
    return name + (name.isEmpty() ? "[" : " [") + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", cells - filled) + "] "
           + juce::String (juce::roundToInt (fraction * 100.0f)).paddedLeft (' ', 3) + "%";
}

juce::String shortened (const juce::String& name, int length)
{
    if (name.length() <= length)
        return name;
    // The "~" counts towards the length: "kick_loop.wav" cut to 6 becomes "kick_~".
    return length <= 1 ? juce::String() : name.substring (0, length - 1) + "~";
}
} // namespace

juce::String progressLine (const std::vector<FileProgress>& files, int width)
{
    // fixed covers the two brackets, a space, three digits and the percent sign; the extra 1 in
    // the sums below is the space after the name.
    constexpr int separator = 2, fixed = 7, minCells = 5, maxCells = 20, minName = 6, maxName = 24;
    const int n = (int) files.size();
    if (n == 0)
        return {};

    // One bar per file while each still has room for a recognisable name.
    const int slot = (width - separator * (n - 1)) / n;
    // At width 79, three files get slots of 25 (8 cells, 9 for the name), while four would get 18,
    // below the 19 needed, and share one bar.
    if (slot >= fixed + minCells + minName + 1)
    {
        const int cells = juce::jlimit (minCells, maxCells, (slot - fixed - 1) / 2);
        juce::StringArray bars;
        for (const auto& f : files)
            bars.add (bar (shortened (f.name, juce::jmin (maxName, slot - fixed - 1 - cells)), f.fraction, cells));
        return bars.joinIntoString (juce::String::repeatedString (" ", separator));
    }

    // Otherwise one bar for all of them.
    float sum = 0.0f;
    for (const auto& f : files)
        sum += f.fraction;
    const auto label = juce::String (n) + " files";
    const int cells = juce::jlimit (1, maxCells, width - label.length() - 1 - fixed);
    const auto line = bar (label, sum / (float) n, cells);
    // If even one cell doesn't fit beside the label, the label is dropped and the rest cut to the
    // width.
    return line.length() <= width ? line : bar ({}, sum / (float) n, juce::jmax (1, width - fixed)).substring (0, width);
}

ProgressDisplay::ProgressDisplay (bool isEnabled)
    : enabled (isEnabled), terminal (::isatty (STDERR_FILENO) != 0), startMs (juce::Time::getMillisecondCounterHiRes())
{
}

void ProgressDisplay::update (const std::vector<FileRender*>& running)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (! enabled || now - startMs < delayBeforeShowingMs)
        return;

    if (! terminal)
    {
        for (auto* r : running)
        {
            const int step = (int) (r->getProgress() * plainSteps);
            // A jump from 20 % to 80 % prints 75 alone, and 100 is not printed.
            if (step > r->progressStepShown && step < plainSteps)
            {
                r->progressStepShown = step;
                std::fprintf (stderr, "corvane-render: %s %d%%\n", r->getInput().getFileName().toRawUTF8(), step * 100 / plainSteps);
            }
        }
        std::fflush (stderr);
        return;
    }

    if (now - lastDrawMs < redrawIntervalMs)
        return;
    lastDrawMs = now;

    std::vector<FileProgress> files;
    for (auto* r : running)
        files.push_back ({ r->getInput().getFileName(), r->getProgress() });
    // One column stays free, since a full row could wrap and the carriage return would then miss
    // its start.
    const auto line = progressLine (files, terminalWidth() - 1);

    std::fprintf (stderr, "\r\033[K%s", line.toRawUTF8());
    std::fflush (stderr);
    lineShown = true;
}

void ProgressDisplay::clearLine()
{
    if (! lineShown)
        return;
    std::fprintf (stderr, "\r\033[K");
    std::fflush (stderr);
    lineShown = false;
}
} // namespace corvane
