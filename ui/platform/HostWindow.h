#pragma once

// The X11 side of the editor's window in a host's window: what the framework keeps behind its
// own interface. Elsewhere than on Linux these do nothing.
#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane::hostwindow
{
// Writes the window's size hints: the peer's size and its constrainer's limits. The framework
// writes the size alone whenever it changes the window's size, and an embedding toolkit then
// takes the current size as the smallest the host's window may have.
void announceSizeLimits (juce::ComponentPeer& peer);

// The size of an X window (the host's window the editor's window sits in); empty when unknown.
juce::Rectangle<int> windowSize (juce::uint64 window);

// Hands a key the editor does not use to the host's X window, as toolkits that embed a window
// forward keys to their host: a press and a release, sent to the window's own client.
void sendKeyToHostWindow (juce::uint64 window, const juce::KeyPress& key);

// The X window the peer's window sits in; 0 when there is none.
juce::uint64 parentOf (juce::ComponentPeer& peer);

// The X key symbol of a key as the framework reports it on Linux; 0 when there is none.
unsigned long keySymbolOf (const juce::KeyPress& key);
} // namespace corvane::hostwindow
