#include <gtest/gtest.h>

#include "ui/pages/MainPanelDrawing.h"
#include "ui/widgets/TarnLookAndFeel.h"

#include <cstring>
#include <functional>

namespace corvane
{
namespace
{
juce::Image renderBackground (const MainPanelFlags& flags)
{
    juce::Image image (juce::Image::ARGB, 1200, 640, true);
    juce::Graphics g (image);
    paintMainPanelBackground (g, flags);
    return image;
}

MainPanelFlags allOff()
{
    MainPanelFlags flags;
    flags.comp = flags.eq = flags.color = flags.reverb = flags.delay = false;
    flags.deess = flags.chorus = flags.saturation = flags.shortVerb = false;
    return flags;
}

void expectColourNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
{
    const auto c = image.getPixelAt (x, y);
    EXPECT_NEAR (c.getRed(), expected.getRed(), tolerance) << "at " << x << ", " << y;
    EXPECT_NEAR (c.getGreen(), expected.getGreen(), tolerance) << "at " << x << ", " << y;
    EXPECT_NEAR (c.getBlue(), expected.getBlue(), tolerance) << "at " << x << ", " << y;
    EXPECT_EQ (c.getAlpha(), expected.getAlpha()) << "at " << x << ", " << y;
}

// Smallest rectangle holding every pixel that differs between the two renderings; empty when equal.
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> area;
    bool any = false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride) != 0)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                area = any ? area.getUnion (pixel) : pixel;
                any = true;
            }
    return area;
}

// Dim text (0xff7f8bb0) is far brighter than any card or panel fill, so a pixel this bright
// inside a mark's box means text was drawn there.
bool holdsText (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getGreen() > 0x60)
                return true;
    return false;
}

juce::uint8 brightestGreen (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::uint8 best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, image.getPixelAt (x, y).getGreen());
    return best;
}

const juce::Rectangle<int> compBypassMark { 370, 94, 78, 20 };
const juce::Rectangle<int> eqBypassMark { 370, 282, 78, 20 };
const juce::Rectangle<int> colourBypassMark { 1050, 94, 78, 20 };
const juce::Rectangle<int> spaceBypassMark { 1050, 282, 78, 20 };
const juce::Rectangle<int> reverbBypassMark { 767, 322, 80, 22 };
const juce::Rectangle<int> delayBypassMark { 1064, 322, 80, 22 };
} // namespace

TEST (MainPanelDrawing, BackdropCardAndBottomBarFillsAtFixedPoints)
{
    const auto image = renderBackground ({});

    // Backdrop gradient 0xff0d1428 (y 8) to 0xff080c1a (y 632), sampled between hatch lines.
    const auto backdropAt = [] (float y) {
        return juce::Colour (0xff0d1428).interpolatedWith (juce::Colour (0xff080c1a), (y + 0.5f - 8.0f) / 624.0f);
    };
    expectColourNear (image, 21, 400, backdropAt (400.0f), 2);
    expectColourNear (image, 21, 610, backdropAt (610.0f), 2);

    // COMP card body: 0xff1e2639 at its top edge (y 82) to 0xff0e1627 at its bottom (y 258).
    expectColourNear (image, 100, 200,
                      juce::Colour (0xff1e2639).interpolatedWith (juce::Colour (0xff0e1627), (200.5f - 82.0f) / 176.0f), 2);
    expectColourNear (image, 100, 90, juce::Colour (0xff1e2639), 2);

    // Bottom bar gradient 0xff0f1830 (y 544) to 0xff090f20 (y 618).
    expectColourNear (image, 300, 600,
                      juce::Colour (0xff0f1830).interpolatedWith (juce::Colour (0xff090f20), (600.5f - 544.0f) / 74.0f), 2);

    // The preset pill is the darkest fill.
    expectColourNear (image, 600, 60, juce::Colour (0xff070b18), 1);

    // Outside the backdrop only the shadows show: cyan towards the top left, pink towards the bottom right.
    const auto topLeft = image.getPixelAt (4, 100), bottomRight = image.getPixelAt (1196, 540);
    EXPECT_GT (topLeft.getAlpha(), 0);
    EXPECT_LT (topLeft.getAlpha(), 255);
    EXPECT_GT (topLeft.getGreen(), topLeft.getRed());
    EXPECT_GT (bottomRight.getRed(), bottomRight.getGreen());
}

TEST (MainPanelDrawing, BypassedMarksFollowTheFlags)
{
    const auto on = renderBackground ({});
    const auto off = renderBackground (allOff());

    for (auto mark : { compBypassMark, eqBypassMark, colourBypassMark, spaceBypassMark, reverbBypassMark, delayBypassMark })
        EXPECT_FALSE (holdsText (on, mark)) << mark.toString();

    EXPECT_TRUE (holdsText (off, compBypassMark));
    EXPECT_TRUE (holdsText (off, eqBypassMark));
    EXPECT_TRUE (holdsText (off, colourBypassMark));
    EXPECT_FALSE (holdsText (off, spaceBypassMark)) << "the SPACE card never says BYPASSED";
    EXPECT_TRUE (holdsText (off, reverbBypassMark));
    EXPECT_TRUE (holdsText (off, delayBypassMark));

    // Titles: main text when on, never brighter than the dim text colour when off.
    const juce::Rectangle<int> compTitle { 59, 94, 300, 20 };
    EXPECT_GE (brightestGreen (on, compTitle), 0xe8);
    EXPECT_LE (brightestGreen (off, compTitle), 0x8b);
    EXPECT_GT (brightestGreen (off, compTitle), 0x60);

    // Title marker: accent when on, dim text at 153/255 over the card when off.
    expectColourNear (on, 47, 104, juce::Colour (0xff2fd3e5), 1);
    EXPECT_LT (off.getPixelAt (47, 104).getGreen(), 0x70);
}

TEST (MainPanelDrawing, ReverbOffWithDelayOnKeepsSpaceLit)
{
    MainPanelFlags flags;
    flags.reverb = false;
    const auto image = renderBackground (flags);

    EXPECT_TRUE (holdsText (image, reverbBypassMark));
    EXPECT_FALSE (holdsText (image, delayBypassMark));
    EXPECT_FALSE (holdsText (image, spaceBypassMark));

    expectColourNear (image, 886, 333, juce::Colour (0xffff4fa3), 1); // DELAY pill lit
    expectColourNear (image, 534, 333, juce::Colour (0xff121a30), 1); // REVERB pill dark
    expectColourNear (image, 521, 292, juce::Colour (0xff2fd3e5), 1); // SPACE title marker stays on
}

TEST (MainPanelDrawing, EachFlagRepaintsOnlyItsOwnArea)
{
    const auto reference = renderBackground ({});

    struct Case
    {
        const char* name;
        std::function<void (MainPanelFlags&)> change;
        juce::Rectangle<int> allowed; // empty: the flag must not change the drawing at all
    };

    const Case cases[] = {
        { "comp", [] (auto& f) { f.comp = false; }, { 30, 82, 460, 176 } },
        { "eq", [] (auto& f) { f.eq = false; }, { 30, 270, 460, 262 } },
        { "color", [] (auto& f) { f.color = false; }, { 504, 82, 666, 176 } },
        { "saturation", [] (auto& f) { f.saturation = false; }, { 784, 124, 218, 16 } },
        { "reverb", [] (auto& f) { f.reverb = false; }, { 518, 312, 341, 208 } },
        { "delay", [] (auto& f) { f.delay = false; }, { 871, 312, 285, 208 } },
        { "reverb and delay", [] (auto& f) { f.reverb = f.delay = false; }, { 504, 270, 666, 262 } },
        { "de-esser, chorus, short verb", [] (auto& f) { f.deess = f.chorus = f.shortVerb = false; }, {} },
    };

    for (const auto& c : cases)
    {
        MainPanelFlags flags;
        c.change (flags);
        const auto changed = differingArea (reference, renderBackground (flags));

        if (c.allowed.isEmpty())
        {
            EXPECT_TRUE (changed.isEmpty()) << c.name << ": " << changed.toString();
            continue;
        }

        EXPECT_FALSE (changed.isEmpty()) << c.name;
        EXPECT_TRUE (c.allowed.contains (changed)) << c.name << ": " << changed.toString();
    }

    // With COLOR off the saturation caption is dim whatever its own flag says.
    MainPanelFlags colourOff;
    colourOff.color = false;
    auto colourAndSaturationOff = colourOff;
    colourAndSaturationOff.saturation = false;
    EXPECT_TRUE (differingArea (renderBackground (colourOff), renderBackground (colourAndSaturationOff)).isEmpty());
}

TEST (MainPanelDrawing, SecondWordStartsTenPixelsAfterTheMeasuredFirst)
{
    const auto image = renderBackground ({});
    const auto firstWidth = makeFont (34.0f, true, 0.02f).getStringWidthFloat ("TARN");
    const auto expectedStart = 84.0f + firstWidth + 10.0f;

    const auto secondWidth = makeFont (26.0f, true, 0.06f).getStringWidthFloat ("ORVA");

    // Clearly cyan columns right of the badge belong to the second word.
    int firstCyan = -1, lastCyan = -1;
    for (int x = 84; x < 600; ++x)
        for (int y = 18; y < 58; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getGreen() - c.getRed() > 60)
            {
                firstCyan = firstCyan < 0 ? x : firstCyan;
                lastCyan = x;
                break;
            }
        }

    ASSERT_GE (firstCyan, 0);
    EXPECT_GE ((float) firstCyan, expectedStart - 1.0f);
    EXPECT_LE ((float) firstCyan, expectedStart + 5.0f); // the letter's own side bearing

    // The whole word is drawn, even where the platform's typeface is wider than its 90 px box.
    EXPECT_GE ((float) lastCyan, expectedStart + secondWidth - 8.0f);
}
} // namespace corvane
