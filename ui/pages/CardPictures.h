#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

#include "engine/rack/CardDescription.h"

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

// The drawing of each picture an effect's card names.
CardPicture cardPicture (CardArt art) noexcept;

// True for the pictures that move with the phases (the others change only with their
// parameters).
bool cardPictureMoves (CardArt art) noexcept;
} // namespace corvane
