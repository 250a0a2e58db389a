#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// The main panel's cached module flags; the page background reads nothing else.
struct MainPanelFlags
{
    bool comp = true, eq = true, color = true, reverb = true, delay = true;
    bool deess = true, chorus = true, saturation = true, shortVerb = true;
};

// Everything the main panel draws behind its child controls, on the 1200 x 640 canvas.
void paintMainPanelBackground (juce::Graphics& g, const MainPanelFlags& flags);
} // namespace corvane
