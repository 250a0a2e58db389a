#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// The main panel's cached module flags; the page background reads nothing else.
struct MainPanelFlags
{
    bool comp = true, eq = true, color = true, reverb = true, delay = true;
    bool deess = true, chorus = true, saturation = true, shortVerb = true;

    bool operator== (const MainPanelFlags& o) const noexcept
    {
        return comp == o.comp && eq == o.eq && color == o.color && reverb == o.reverb && delay == o.delay
               && deess == o.deess && chorus == o.chorus && saturation == o.saturation && shortVerb == o.shortVerb;
    }
    bool operator!= (const MainPanelFlags& o) const noexcept { return ! (*this == o); }
};

// Everything the main panel draws behind its child controls, on the 1200 x 640 canvas.
void paintMainPanelBackground (juce::Graphics& g, const MainPanelFlags& flags);

// A section card: gradient body, border, top highlight, corner brackets, title marker and title,
// and "BYPASSED" at the right when the card is off and showBypassed is set.
void drawSectionCard (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, bool on,
                      bool showBypassed);

// A tinted panel inside a card with a title pill at `pill`; dim and marked "BYPASSED" when off.
void drawSubPanel (juce::Graphics& g, juce::Rectangle<float> outer, juce::Colour accent,
                   juce::Rectangle<float> pill, const juce::String& title, bool on);

// The ring-and-dot badge with the wordmark's initial, centred on (cx, cy), `size` pixels across.
void drawLogoBadge (juce::Graphics& g, float cx, float cy, float size);

// Rounded L-shaped strokes at the top-left and bottom-right corners of `bounds`.
void drawCornerBrackets (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour);
} // namespace corvane
