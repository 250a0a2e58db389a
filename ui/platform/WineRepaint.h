#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// True when this Windows build runs under Wine (its ntdll exports wine_get_version);
// always false elsewhere.
bool runningUnderWine();

// Wine 8 stubs the DXGI v-blank wait from which the framework's Windows peers flush their
// repaints, so after the first paint a window under Wine shows nothing new. The editor's
// timer calls this on every tick: under Wine it paints what is pending, elsewhere nothing.
void flushRepaintsUnderWine (juce::Component& editor);
} // namespace corvane
