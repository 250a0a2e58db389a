/*
 * Paints the fixed picture behind the main page's controls, from the outer backdrop to the bottom
 * bar, in 1200 x 640 canvas units. paintMainPanelBackground lays it down back to front and hands
 * cards, sub-panels and badge to the smaller draw functions, which take their geometry and on/off
 * state as arguments and keep nothing between calls. Later shapes cover earlier ones, so the order
 * of the calls is part of the design. MainPanel caches the result per flag set and scale, so a
 * picture that depended on anything else that changes would go stale.
 */
#include "ui/pages/MainPanelDrawing.h"

#include "ui/widgets/TarnLookAndFeel.h"

#include <cmath>

namespace corvane
{
namespace
{
juce::Colour col (juce::uint32 argb)
{
    return juce::Colour (argb);
}

// Alpha given as a fraction: the byte is 255 x a, rounded.
juce::Colour withAlpha (juce::Colour colour, float alpha)
{
    // Rounding gives 0.55 the byte 140 (140.25), and the limit keeps the cast within 0 to 255. The
    // cast also selects JUCE's byte overload of withAlpha instead of its float one.
    return colour.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f));
}

// Lets palette constants be passed directly, since juce::Colour's constructor from an integer is
// explicit.
juce::Colour withAlpha (juce::uint32 argb, float alpha)
{
    return withAlpha (juce::Colour (argb), alpha);
}

// Alpha given directly as its byte.
juce::Colour withAlphaByte (juce::uint32 argb, juce::uint8 alpha)
{
    // Byte alphas need their own name: 13 passed to withAlpha would become 13.0, be limited to 1
    // and come out opaque.
    return juce::Colour (argb).withAlpha (alpha);
}

// drawLogoBadge takes its letter from the first character here, so a change of this word reaches
// the badge too.
const juce::String wordmark = "TARN";
const juce::String wordmarkSecond = "ORVA";

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour,
                juce::Font font, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (font);
    // With the last argument false, text too wide for its area loses its last letters without an
    // ellipsis, so each caller's box must be wide enough.
    g.drawText (text, area, justification, false);
}
} // namespace

// Marks only the top-left and bottom-right corners, 5 px inside the bounds. Both brackets go into
// one path and are stroked in a single call.
void drawCornerBrackets (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    const auto x = b.getX(), y = b.getY(), r = b.getRight(), btm = b.getBottom();

    juce::Path path;
    path.startNewSubPath (x + 5.0f, y + 21.0f);
    path.lineTo (x + 5.0f, y + 11.0f);
    path.quadraticTo (x + 5.0f, y + 5.0f, x + 11.0f, y + 5.0f);
    path.lineTo (x + 21.0f, y + 5.0f);

    path.startNewSubPath (r - 5.0f, btm - 21.0f);
    path.lineTo (r - 5.0f, btm - 11.0f);
    path.quadraticTo (r - 5.0f, btm - 5.0f, r - 11.0f, btm - 5.0f);
    path.lineTo (r - 21.0f, btm - 5.0f);

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawSectionCard (juce::Graphics& g, juce::Rectangle<float> b, const juce::String& title, bool on,
                      bool showBypassed)
{
    using namespace palette;
    const auto x = b.getX(), y = b.getY(), w = b.getWidth();

    // brighter (0.06) and darker (0.15) of the card colour: 0xff1e2639 down to 0xff0e1627.
    const auto cardColour = col (popupBackground);
    // Both gradient points have x = 0, so the shade runs straight down whatever the card's
    // position.
    g.setGradientFill (juce::ColourGradient (cardColour.brighter (0.06f), 0.0f, y, cardColour.darker (0.15f), 0.0f,
                                             b.getBottom(), false));
    g.fillRoundedRectangle (b, 14.0f);

    g.setColour (col (cardBorder));
    // Half a pixel inwards keeps the whole 1 px outline inside the card.
    g.drawRoundedRectangle (b.reduced (0.5f), 14.0f, 1.0f);

    // The highlight leaves out the 14 px corner radius at each end, so it stays on the straight
    // part of the top edge: a 460 px card gets 432 px. Cards of 28 px or less get none.
    const auto highlightWidth = w - 28.0f;
    if (highlightWidth > 0.0f)
    {
        g.setColour (withAlphaByte (white, 13));
        // Flooring y puts the line on a whole pixel row, just below the border.
        g.fillRect (x + 14.0f, std::floor (y) + 1.0f, highlightWidth, 1.0f);
    }

    drawCornerBrackets (g, b, on ? withAlpha (accent, 0.55f) : withAlpha (dimText, 0.3f));

    g.setColour (on ? col (accent) : withAlphaByte (dimText, 153));
    // The bar's centre is y + 14.5 + 7.5 = y + 22, the same as that of the title box (y + 12 +
    // 10).
    g.fillRoundedRectangle (x + 16.0f, y + 14.5f, 4.0f, 15.0f, 2.0f);

    drawLabel (g, title, { x + 29.0f, y + 12.0f, 300.0f, 20.0f }, col (on ? mainText : dimText),
               makeFont (14.0f, true, 0.06f), juce::Justification::centredLeft);

    if (! on && showBypassed)
        drawLabel (g, "BYPASSED", { x + w - 120.0f, y + 12.0f, 78.0f, 20.0f }, col (dimText),
                   makeFont (9.5f, true, 0.1f), juce::Justification::centredRight);
}

// The title pill `t` is in the same coordinates as the panel `o`, not relative to it. When off,
// the accent is ignored and everything falls back to the dim colour.
void drawSubPanel (juce::Graphics& g, juce::Rectangle<float> o, juce::Colour accent, juce::Rectangle<float> t,
                   const juce::String& title, bool on)
{
    using namespace palette;
    const auto base = on ? accent : col (dimText);

    g.setColour (withAlpha (base, on ? 0.05f : 0.02f));
    g.fillRoundedRectangle (o, 12.0f);
    g.setColour (withAlpha (base, on ? 0.35f : 0.25f));
    g.drawRoundedRectangle (o.reduced (0.5f), 12.0f, 1.0f);

    g.setColour (on ? accent : col (buttonFill));
    // A radius of half the height makes the ends full semicircles.
    g.fillRoundedRectangle (t, t.getHeight() / 2.0f);
    if (! on)
    {
        g.setColour (col (outline));
        g.drawRoundedRectangle (t, t.getHeight() / 2.0f, 1.0f);
    }

    drawLabel (g, title, t, col (on ? textOnAccent : dimText), makeFont (11.0f, true, 0.06f),
               juce::Justification::centred);

    if (! on)
        drawLabel (g, "BYPASSED", { o.getX() + o.getWidth() - 92.0f, t.getY(), 80.0f, t.getHeight() }, col (dimText),
                   makeFont (9.5f, true, 0.1f), juce::Justification::centredRight);
}

void drawLogoBadge (juce::Graphics& g, float cx, float cy, float s)
{
    using namespace palette;
    const auto pi = juce::MathConstants<float>::pi;
    // Every size in the badge is a fraction of s, so it scales as a whole.
    const auto r = 0.36f * s;

    // Open between twelve and two o'clock; the dot sits on the open end.
    juce::Path ring;
    // JUCE measures arc angles clockwise from twelve o'clock, so pi / 3 is two o'clock and 2 pi is
    // twelve again.
    ring.addCentredArc (cx, cy, r, r, 0.0f, pi / 3.0f, 2.0f * pi, true);
    g.setColour (withAlphaByte (accent, 51));
    // The wide faint stroke is the glow and must come before the narrower solid ring.
    g.strokePath (ring, juce::PathStrokeType (0.16f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (col (accent));
    g.strokePath (ring, juce::PathStrokeType (0.075f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto d = 0.13f * s;
    // With angles counted from the top and y growing downwards, sine gives x and minus cosine
    // gives y. For s = 46, r is 16.56 and the dot sits about 14.3 right of and 8.3 above the
    // centre.
    const auto dotX = cx + std::sin (pi / 3.0f) * r, dotY = cy - std::cos (pi / 3.0f) * r;
    g.setColour (col (accentPink));
    g.fillEllipse (dotX - d / 2.0f, dotY - d / 2.0f, d, d);

    drawLabel (g, wordmark.substring (0, 1), { cx - s / 2.0f, cy - s / 2.0f, s, s }, col (white),
               makeFont (r, true, 0.0f), juce::Justification::centred);
}

void paintMainPanelBackground (juce::Graphics& g, const MainPanelFlags& flags)
{
    using namespace palette;

    // Backdrop.
    juce::Path backdrop;
    backdrop.addRoundedRectangle (8.0f, 8.0f, 1184.0f, 624.0f, 22.0f);

    // The shadows come before the fill, which hides their inner part and leaves just the glow
    // around the edge.
    juce::DropShadow (withAlpha (accent, 0.16f), 42, { -5, -5 }).drawForPath (g, backdrop);
    juce::DropShadow (withAlphaByte (accentPink, 31), 42, { 6, 6 }).drawForPath (g, backdrop);

    g.setGradientFill (juce::ColourGradient (col (backdropTop), 0.0f, 8.0f, col (backdropBottom), 0.0f, 632.0f, false));
    g.fillPath (backdrop);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (backdrop);

        g.setColour (withAlphaByte (white, 5));
        // Each line rises 624 px over 624 px, so it runs at 45 degrees. Starting at -624 fills the
        // top-left corner too, and the clip trims what lies outside the backdrop.
        for (float c = -624.0f; c < 1192.0f; c += 14.0f)
            g.drawLine (c, 632.0f, c + 624.0f, 8.0f, 1.0f);

        g.setGradientFill (juce::ColourGradient (withAlphaByte (white, 13), 0.0f, 8.0f, withAlphaByte (white, 0), 0.0f,
                                                 78.0f, false));
        // The sheen fades to nothing at y = 78, exactly where this rectangle ends, so no edge
        // shows.
        g.fillRect (8.0f, 8.0f, 1184.0f, 70.0f);
    }

    g.setGradientFill (juce::ColourGradient (withAlphaByte (accent, 191), 8.0f, 8.0f, withAlphaByte (accentPink, 166),
                                             1192.0f, 632.0f, false));
    // Stroked after the clip is restored, otherwise the outer half of the 1.6 px line would be cut
    // away.
    g.strokePath (backdrop, juce::PathStrokeType (1.6f));

    g.setColour (withAlphaByte (white, 13));
    g.drawRoundedRectangle (12.0f, 12.0f, 1176.0f, 616.0f, 19.0f, 1.0f);

    // Header.
    drawLogoBadge (g, 52.0f, 44.0f, 46.0f);

    // The second word follows the measured first one, whatever typeface the platform supplies.
    const auto wordmarkFont = makeFont (34.0f, true, 0.02f);
    const auto wordmarkWidth = wordmarkFont.getStringWidthFloat (wordmark);
    drawLabel (g, wordmark, { 84.0f, 14.0f, wordmarkWidth + 4.0f, 44.0f }, col (white), wordmarkFont,
               juce::Justification::centredLeft);
    // The box is 90 px wide; it grows to the word's measured width so that a wider platform typeface
    // never cuts off its last letter.
    const auto secondFont = makeFont (26.0f, true, 0.06f);
    const auto secondWidth = juce::jmax (90.0f, secondFont.getStringWidthFloat (wordmarkSecond) + 4.0f);
    drawLabel (g, wordmarkSecond, { 84.0f + wordmarkWidth + 10.0f, 18.0f, secondWidth, 40.0f }, col (accent),
               secondFont, juce::Justification::centredLeft);

    drawLabel (g, "VOCAL CHAIN", { 86.0f, 57.0f, 200.0f, 12.0f }, col (dimText), makeFont (8.5f, true, 0.3f),
               juce::Justification::centredLeft);

    g.setColour (col (darkest));
    g.fillRoundedRectangle (430.0f, 26.0f, 340.0f, 40.0f, 20.0f);
    g.setColour (col (outline));
    g.drawRoundedRectangle (430.5f, 26.5f, 339.0f, 39.0f, 20.0f, 1.0f);

    // Section cards.
    drawSectionCard (g, { 30.0f, 82.0f, 460.0f, 176.0f }, "COMP", flags.comp, true);
    drawSectionCard (g, { 30.0f, 270.0f, 460.0f, 262.0f }, "EQ", flags.eq, true);
    drawSectionCard (g, { 504.0f, 82.0f, 666.0f, 176.0f }, "COLOR / CHARACTER", flags.color, true);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        juce::Path colourCard;
        // One pixel smaller than the card on each side, so the grid stays off its border. The
        // first lines, at 504 and 82, fall outside this clip and do not show.
        colourCard.addRoundedRectangle (505.0f, 83.0f, 664.0f, 174.0f, 14.0f);
        g.reduceClipRegion (colourCard);

        g.setColour (withAlphaByte (white, 6));
        for (int gx = 504; gx < 1170; gx += 22)
            g.fillRect (gx, 82, 1, 176);
        for (int gy = 82; gy < 258; gy += 22)
            g.fillRect (504, gy, 666, 1);
    }

    // SPACE counts as on while either effect is on. It shows no BYPASSED text of its own because
    // the REVERB and DELAY panels each carry one.
    drawSectionCard (g, { 504.0f, 270.0f, 666.0f, 262.0f }, "SPACE", flags.reverb || flags.delay, false);

    // Captions and colour-card separators.
    drawLabel (g, "GAIN REDUCTION", { 218.0f, 117.0f, 250.0f, 16.0f }, withAlpha (secondaryText, flags.comp ? 1.0f : 0.4f),
               makeFont (11.0f, true, 0.1f), juce::Justification::centred);

    // Three separators split the colour card into four columns. The next caption is centred on the
    // third, at (774 + 1012) / 2 = 893, and is at full strength only when both the card and its
    // saturation are on.
    g.setColour (col (cardBorder));
    g.fillRect (642, 130, 1, 116);
    g.fillRect (774, 130, 1, 116);
    g.fillRect (1012, 130, 1, 116);

    drawLabel (g, "SATURATION / EXCITER", { 784.0f, 124.0f, 218.0f, 16.0f },
               withAlpha (secondaryText, flags.color && flags.saturation ? 1.0f : 0.4f), makeFont (10.5f, true, 0.1f),
               juce::Justification::centred);

    // The sub-panels must follow the SPACE card, whose fill would cover them. They keep 14 px to
    // its sides and 12 px between them.
    drawSubPanel (g, { 518.0f, 312.0f, 341.0f, 208.0f }, col (accent), { 530.0f, 322.0f, 72.0f, 22.0f }, "REVERB",
                  flags.reverb);
    drawSubPanel (g, { 871.0f, 312.0f, 285.0f, 208.0f }, col (accentPink), { 883.0f, 322.0f, 64.0f, 22.0f }, "DELAY",
                  flags.delay);

    // Bottom bar.
    g.setGradientFill (juce::ColourGradient (col (bottomBarTop), 0.0f, 544.0f, col (bottomBarBottom), 0.0f, 618.0f, false));
    g.fillRoundedRectangle (30.0f, 544.0f, 1140.0f, 74.0f, 14.0f);
    g.setColour (col (cardBorder));
    g.drawRoundedRectangle (30.5f, 544.5f, 1139.0f, 73.0f, 14.0f, 1.0f);
    drawCornerBrackets (g, { 30.0f, 544.0f, 1140.0f, 74.0f }, withAlphaByte (accentPink, 115));

    // The centre of the bottom bar: 30 + 1140 / 2 = 600 and 544 + 74 / 2 = 581.
    drawLogoBadge (g, 600.0f, 581.0f, 50.0f);
}
} // namespace corvane
