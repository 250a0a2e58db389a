/*
 * Draws the small picture on each effect card from a PictureFrame, which carries the box, colours,
 * phases and parameter readers. cardPicture maps a card's art to one of the drawing functions, and
 * these keep no state between calls, so the same frame gives the same picture. The moving ones
 * take their motion from the two phases, which run from 0 to 1 and wrap without a visible jump
 * because they feed a sine.
 */
#include "ui/pages/CardPictures.h"

#include "engine/EngineConstants.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/TarnLookAndFeel.h"

#include <cmath>

namespace corvane
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// Samples every 2 px across the content box, scrolled by the rate phase; drawn as a soft wide
// glow under the line itself.
template <typename Shape>
void wave (juce::Graphics& g, const PictureFrame& f, juce::Colour c, float amplitude, float cycles, float offset,
           Shape shape, float width)
{
    // An empty box has nothing to draw, and the sampling below divides by the width.
    if (f.iw <= 0)
        return;

    juce::Path path;
    for (int x = 0; x <= f.iw; x += 2)
    {
        // Subtracting the phase moves the wave to the right as the phase grows. With 2 cycles over
        // 200 pixels, one full phase shifts it by 100 pixels, exactly one cycle. An offset of 0.25
        // is a quarter cycle.
        const auto s = std::sin (((float) x / f.IW * cycles - f.ratePhase + offset) * twoPi);
        // Subtracted because y grows downwards, so positive values rise above the centre line.
        const juce::Point<float> p (f.L + (float) x, f.cy - shape (s) * amplitude);
        if (x == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    g.setColour (c.withMultipliedAlpha (0.3f));
    g.strokePath (path, roundStroke (3.0f * width));
    g.setColour (c);
    g.strokePath (path, roundStroke (width));
}

float plainSine (float s) noexcept
{
    return s;
}

// Reads knobs by position, not by ID: index 2 is taken as depth and index 3 as feedback.
// Reordering the knobs of a card that uses this picture changes what the wave shows.
void modulationWave (juce::Graphics& g, const PictureFrame& f, float cycles)
{
    const auto depth = f.numKnobs >= 3 ? f.knobValue (2, 50.0f) / 100.0f : 0.5f;
    // The floor of 0.12 keeps a visible ripple at zero depth; a depth of 50 swings a quarter of
    // the box height each way.
    const auto amplitude = juce::jmax (depth, 0.12f) * f.IH / 2.0f;
    wave (g, f, f.colour, amplitude, cycles, 0.0f, plainSine, 2.0f);

    if (f.numKnobs >= 4)
    {
        const auto feedback = f.knobValue (3, 0.0f) / 100.0f;
        // Feedback raises both the opacity and the height of the second wave: at 50 it has 0.45 of
        // the colour's alpha and 0.65 of the main amplitude.
        wave (g, f, f.colour.withMultipliedAlpha (0.25f + 0.4f * feedback), (0.4f + 0.5f * feedback) * amplitude, cycles,
              0.25f, plainSine, 1.2f);
    }
}

void chorusPicture (juce::Graphics& g, const PictureFrame& f)
{
    modulationWave (g, f, 2.0f);
}

void phaserPicture (juce::Graphics& g, const PictureFrame& f)
{
    modulationWave (g, f, 1.5f);
}

void tremoloPicture (juce::Graphics& g, const PictureFrame& f)
{
    const auto depth = f.value ("fxTremDepth", 0.0f) / 100.0f;
    const auto k = tremoloSteepness (f.value ("fxTremShape", 0.0f));
    // Dividing by tanh(k) brings the peaks back to 1 for any steepness, so the shape setting
    // squares the wave without changing its height. It needs a k other than zero.
    const auto norm = std::tanh (k);
    const auto shape = [k, norm] (float s) { return std::tanh (k * s) / norm; };
    const auto amplitude = juce::jmax (depth, 0.12f) * f.IH / 2.0f;
    const auto stereo = f.value ("fxTremStereo", 0.0f) / 100.0f;

    // Full stereo shifts the pink wave by half a cycle, the exact opposite of the main one, which
    // is drawn afterwards to stay on top. Pink needs the dimming applied here, while f.colour
    // already has it.
    if (stereo > 0.01f)
        wave (g, f, juce::Colour (palette::accentPink).withMultipliedAlpha (0.7f * f.dim), amplitude, 2.0f, stereo * 0.5f,
              shape, 1.4f);
    wave (g, f, f.colour, amplitude, 2.0f, 0.0f, shape, 2.0f);
}

void widenerPicture (juce::Graphics& g, const PictureFrame& f)
{
    const auto width = f.value ("fxWidenWidth", 100.0f);
    const auto cx = f.L + f.IW / 2.0f;
    // A width of 200 opens the triangle to the whole box and 100 to half of it.
    const auto spread = width / 200.0f * f.IW / 2.0f;
    juce::Path triangle;
    triangle.addTriangle (cx, f.T + f.IH + 2.0f, cx - spread, f.T, cx + spread, f.T);
    g.setColour (f.colour.withMultipliedAlpha (0.25f));
    g.fillPath (triangle);
    g.setColour (f.colour);
    g.strokePath (triangle, juce::PathStrokeType (1.5f));

    g.setColour (juce::Colour (palette::secondaryText).withMultipliedAlpha (f.dim));
    g.setFont (makeFont (9.0f, true, 0.0f));
    g.drawText ("L", juce::Rectangle<float> (f.L, f.T, 14.0f, f.IH), juce::Justification::centred, false);
    g.drawText ("R", juce::Rectangle<float> (f.L + f.IW - 14.0f, f.T, 14.0f, f.IH), juce::Justification::centred, false);
}

void doublerPicture (juce::Graphics& g, const PictureFrame& f)
{
    const auto mix = f.value ("fxDoublerMix", 0.0f) / 100.0f;
    const auto spread = f.value ("fxDoublerSpread", 0.0f) / 100.0f;
    const auto detune = f.value ("fxDoublerDetune", 0.0f);
    // A detune of 100 sways the outer bars by up to 4 pixels. The sign differs between the two, so
    // they move towards and away from the centre together.
    const auto wobble = std::sin (f.slowPhase * twoPi) * detune / 100.0f * 4.0f;
    // The 10 pixels keep the bars from merging at zero spread: each is 8 wide, which leaves a gap
    // of 2 before the sway.
    const auto offset = spread * f.IW * 0.35f + 10.0f;
    // Runs from 0.25 to 0.9 of the height as the mix goes from 0 to 100, so the doubles stay
    // shorter than the centre bar.
    const auto doubleHeight = (0.65f * mix + 0.25f) * f.IH;
    const auto cx = f.L + f.IW / 2.0f;
    const auto bar = [&] (float x, float height) {
        g.fillRoundedRectangle (x - 4.0f, f.cy - height / 2.0f, 8.0f, height, 3.0f);
    };
    g.setColour (f.colour);
    bar (cx - offset + wobble, doubleHeight);
    bar (cx + offset - wobble, doubleHeight);
    g.setColour (juce::Colour (palette::white).withAlpha (0.85f * f.dim));
    bar (cx, 0.95f * f.IH);
}

void bitcrushPicture (juce::Graphics& g, const PictureFrame& f)
{
    if (f.iw <= 0)
        return;

    const auto bits = f.value ("fxCrushBits", 10.0f);
    const auto reduction = juce::jmax (1, juce::roundToInt (f.value ("fxCrushDownsample", 1.0f)));
    // The width of a stair in pixels: a downsample of 8 gives 16.
    const auto step = juce::jmax (2 * reduction, 2);
    // The number of levels on each side of the centre: 4 bits give 8 * 0.5 = 4. The cap of 24
    // limits it to 12, so from about 5.6 bits up the stairs get no finer.
    const auto halfRange = juce::jmin (24.0f, std::pow (2.0f, bits - 1.0f)) * 0.5f;
    juce::Path path;
    float previousY = 0.0f;
    for (int x = 0; x <= f.iw; x += step)
    {
        const auto s = std::sin ((float) x / f.IW * twoPi * 2.0f - f.slowPhase * twoPi);
        const auto level = (float) juce::roundToInt (s * halfRange);
        const auto y = f.cy - level / halfRange * f.IH * 0.45f;
        if (x == 0)
        {
            path.startNewSubPath (f.L, y);
        }
        else
        {
            // Holds the old height up to the new x, then jumps, which gives flat treads and
            // upright edges. The first pass sets previousY before it is read.
            path.lineTo (f.L + (float) x, previousY);
            path.lineTo (f.L + (float) x, y);
        }
        previousY = y;
    }
    g.setColour (f.colour);
    g.strokePath (path, juce::PathStrokeType (1.8f));
}

void utilityPicture (juce::Graphics& g, const PictureFrame& f)
{
    const auto lowCut = f.value ("lowCut", 20.0f);
    const auto highCut = f.value ("highCut", 20000.0f);
    const auto top = f.T + 6.0f;
    const auto bottom = f.T + f.IH;
    const auto right = f.L + f.IW;
    // A logarithmic axis of three decades from 20 Hz to 20 kHz: 200 Hz lies at a third of the
    // width, 2000 Hz at two thirds. The frequency must be above zero.
    const auto toX = [&] (float hz) { return f.L + std::log10 (hz / 20.0f) * f.IW / 3.0f; };

    juce::Path path;
    // This half must come first, since either branch starts the path that the high cut continues.
    if (! isLowCutOff (lowCut))
    {
        const auto gx = toX (lowCut);
        path.startNewSubPath (f.L, bottom);
        // The slope is a sketch of fixed width, from 14 pixels before the cut to 6 after it, with
        // its foot held inside the box.
        path.lineTo (juce::jmax (gx - 14.0f, f.L), bottom);
        path.lineTo (gx + 6.0f, top);
    }
    else
    {
        path.startNewSubPath (f.L, top);
    }

    if (! isHighCutOff (highCut))
    {
        const auto gx = toX (highCut);
        path.lineTo (gx - 6.0f, top);
        path.lineTo (juce::jmin (gx + 14.0f, right), bottom);
        path.lineTo (right, bottom);
    }
    else
    {
        path.lineTo (right, top);
    }
    g.setColour (f.colour);
    g.strokePath (path, roundStroke (2.0f));
}

} // namespace

CardPicture cardPicture (CardArt art) noexcept
{
    switch (art)
    {
        case CardArt::echoWave: return chorusPicture;
        case CardArt::phaseWave: return phaserPicture;
        case CardArt::tremoloWave: return tremoloPicture;
        case CardArt::stereoWidth: return widenerPicture;
        case CardArt::voiceDoubles: return doublerPicture;
        case CardArt::staircase: return bitcrushPicture;
        case CardArt::cutResponse: return utilityPicture;
    }
    // Reached just for a value outside the listed pictures, so callers must be ready for null.
    return nullptr;
}

bool cardPictureMoves (CardArt art) noexcept
{
    // Lists the still pictures, so a newly added one counts as moving until it is named here.
    return art != CardArt::stereoWidth && art != CardArt::cutResponse;
}
} // namespace corvane
