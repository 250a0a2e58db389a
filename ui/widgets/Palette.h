#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane::palette
{
// The interface's constant colours (0xAARRGGBB). Draw code wraps them in juce::Colour.
constexpr juce::uint32 windowBackground = 0xff050813;
constexpr juce::uint32 darkest = 0xff070b18;         // text editors, wells of meters and displays, knob body edge
constexpr juce::uint32 popupBackground = 0xff111a2e; // popup menus, alert windows
constexpr juce::uint32 buttonFill = 0xff121a30;      // buttons and combo boxes
constexpr juce::uint32 cardBorder = 0xff1d2745;      // card borders, alert-window outline
constexpr juce::uint32 outline = 0xff2f3d63;         // buttons, combo boxes, text editors
constexpr juce::uint32 accent = 0xff2fd3e5;          // cyan: toggled buttons, focus, menu highlight
constexpr juce::uint32 accentPink = 0xffff4fa3;
constexpr juce::uint32 dimText = 0xff7f8bb0;       // menu section headers, scale labels
constexpr juce::uint32 secondaryText = 0xffa9b6d8; // knob captions
constexpr juce::uint32 mainText = 0xffeaf2ff;
constexpr juce::uint32 textOnAccent = 0xff061018;
constexpr juce::uint32 white = 0xffffffff;
constexpr juce::uint32 black = 0xff000000;

// Page backgrounds: the main page's backdrop and bottom bar gradients, the advanced page's body.
constexpr juce::uint32 backdropTop = 0xff0d1428;
constexpr juce::uint32 backdropBottom = 0xff080c1a;
constexpr juce::uint32 bottomBarTop = 0xff0f1830;
constexpr juce::uint32 bottomBarBottom = 0xff090f20;
constexpr juce::uint32 advancedPageBody = 0xff0e1529;

// Colours particular to single widgets.
constexpr juce::uint32 knobTrack = 0xff1a2340; // knob track, meter hub
constexpr juce::uint32 knobBodyLight = 0xff2c3b66;
constexpr juce::uint32 knobBodyMid = 0xff121b35;
constexpr juce::uint32 knobRim = 0xff34436f;
constexpr juce::uint32 meterScale = 0xff5d6a93;
constexpr juce::uint32 meterNeedle = 0xffd8fbff;
constexpr juce::uint32 segmentUnlit = 0xff18213a;
constexpr juce::uint32 eqCurve = 0xff9beef6;
} // namespace corvane::palette
