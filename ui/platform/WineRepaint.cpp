/*
 * Answers the Wine check from a result worked out on first use, and flushes repaints through the
 * component's native peer, which is null while it has no window.
 */
#include "ui/platform/WineRepaint.h"

namespace corvane
{
bool runningUnderWine()
{
#if JUCE_WINDOWS
    static const bool underWine = [] {
        juce::DynamicLibrary ntdll;
        return ntdll.open ("ntdll.dll") && ntdll.getFunction ("wine_get_version") != nullptr;
    }();
    return underWine;
#else
    return false;
#endif
}

void flushRepaintsUnderWine (juce::Component& editor)
{
    if (! runningUnderWine())
        return;
    if (auto* peer = editor.getPeer())
        peer->performAnyPendingRepaintsNow();
}
} // namespace corvane
