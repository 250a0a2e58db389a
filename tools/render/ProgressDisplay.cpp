#include "tools/render/ProgressDisplay.h"

#include "tools/render/FileRender.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace corvane
{
namespace
{
constexpr double delayBeforeShowingMs = 1000.0;
constexpr double redrawIntervalMs = 150.0;
constexpr int plainSteps = 4; // plain lines at 25, 50, 75 %

int terminalWidth()
{
    winsize w {};
    if (::ioctl (STDERR_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 20)
        return w.ws_col;
    return 80;
}

juce::String bar (const juce::String& name, float fraction)
{
    constexpr int width = 20;
    const int filled = juce::jlimit (0, width, (int) (fraction * width));
    auto shortName = name.length() > 24 ? name.substring (0, 23) + "~" : name;
    return shortName + " [" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled) + "] "
           + juce::String (juce::roundToInt (fraction * 100.0f)).paddedLeft (' ', 3) + "%";
}
} // namespace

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

    juce::StringArray bars;
    for (auto* r : running)
        bars.add (bar (r->getInput().getFileName(), r->getProgress()));
    auto line = bars.joinIntoString ("  ");
    const int width = terminalWidth() - 1;
    if (line.length() > width)
        line = line.substring (0, width);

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
