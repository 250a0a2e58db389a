#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace corvane
{
// What a card's picture is drawn from: its content box (L, T, IW by IH, centre line cy; iw
// is IW in whole pixels), the accent colour with the card's dimming, the dimming itself, the
// animation phases and the parameter values.
struct PictureFrame
{
    float L = 0.0f, T = 0.0f, IW = 0.0f, IH = 0.0f, cy = 0.0f;
    int iw = 0;
    juce::Colour colour;
    float dim = 1.0f;
    float ratePhase = 0.0f, slowPhase = 0.0f;
    size_t numKnobs = 0;
    std::function<float (const char* parameterId, float fallback)> value;
    std::function<float (size_t knobIndex, float fallback)> knobValue;
};

using CardPicture = void (*) (juce::Graphics&, const PictureFrame&);

// Pictures by kind: 0 and 1 scrolling wave with a feedback echo, 2 the same with 1.5 cycles,
// 3 shaped tremolo wave (plus a pink one for stereo), 4 stereo-width triangle, 5 voice and two
// doubles, 6 quantised staircase, 7 low-cut / high-cut response. Null for any other kind,
// which draws only the frame.
CardPicture cardPicture (int kind) noexcept;

// True for the kinds whose picture moves with the phases (the others change only with their
// parameters).
bool cardPictureMoves (int kind) noexcept;
} // namespace corvane
