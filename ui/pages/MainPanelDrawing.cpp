#include "ui/pages/MainPanelDrawing.h"

namespace corvane
{
void paintMainPanelBackground (juce::Graphics&, const MainPanelFlags&) {}
} // namespace corvane
