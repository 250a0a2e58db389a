/*
 * Tests the look-and-feel and the widgets without opening a window. Widgets are rendered into
 * images whose pixels are counted by palette colour, and mouse events are built by hand and passed
 * straight to the handlers. The fixture supplies the look-and-feel and a processor whose
 * parameters the knobs and the EQ display are attached to, so a test can change a parameter and
 * read the widget, or move the widget and read the parameter. The EQ display takes over outside
 * changes when update() is called, so tests call it after setting parameters.
 */
#include <gtest/gtest.h>

#include "plugin/CorvaneProcessor.h"
#include "ui/widgets/ChevronButton.h"
#include "ui/widgets/EqDisplay.h"
#include "ui/widgets/GrMeter.h"
#include "ui/widgets/LevelMeter.h"
#include "ui/widgets/PowerButton.h"
#include "ui/widgets/TarnKnob.h"
#include "ui/widgets/TarnLookAndFeel.h"

#include "RenderHelpers.h"

using namespace corvane;

namespace
{
using test::countPixels;

juce::Image render (juce::Component& component) { return test::renderComponent (component); }

// Counts pixels with any opacity at all, so a result of 0 means that nothing was drawn.
int countVisible (const juce::Image& image)
{
    return countPixels (image, [] (juce::Colour c) { return c.getAlpha() > 0; });
}

// The tolerance leaves room for antialiasing and blending; tests raise it where the sampled colour
// lies on a thin or translucent shape.
bool near (juce::Colour c, juce::uint32 argb, int tolerance = 6) { return test::isNearColour (c, argb, tolerance); }

// Calls the drawing routine directly, with no knob widget around it. The slider's range is 0 to 1,
// so the value doubles as the proportional position that drawRotarySlider expects. The image is at
// least one pixel wide even when the requested face is smaller.
juce::Image renderKnobFace (TarnLookAndFeel& lnf, int size, double value, bool bipolar, bool compact, juce::Colour fill)
{
    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    slider.setValue (value, juce::dontSendNotification);
    slider.setColour (juce::Slider::rotarySliderFillColourId, fill);
    slider.getProperties().set ("bipolar", bipolar);
    slider.getProperties().set ("compact", compact);
    juce::Image image (juce::Image::ARGB, juce::jmax (size, 1), juce::jmax (size, 1), true);
    juce::Graphics g (image);
    const auto rotary = slider.getRotaryParameters();
    lnf.drawRotarySlider (g, 0, 0, size, size, (float) value, rotary.startAngleRadians, rotary.endAngleRadians, slider);
    return image;
}

// The loops use the size of `a`, so both images must have the same dimensions.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// The given position also serves as the mouse-down position, and the event says that the mouse was
// not dragged. A handler under test must therefore remember for itself where a drag began; the
// event's own offset is zero.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now, clicks, false);
}

// Parameters store a normalised 0 to 1 value; this converts it to real units such as dB or Hz. The
// id must exist, as the pointer is used unchecked.
float valueOf (CorvaneProcessor& p, const char* id)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Goes through the notifying setter, so attached widgets and listeners hear of the change as they
// would from a host. The same condition on the id holds.
void setValue (CorvaneProcessor& p, const char* id, float value)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Adds up gestures over all the parameters it is attached to. It must be removed from them before
// it goes out of scope, because the processor outlives it in the tests.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    int begins = 0, ends = 0;
};

// Installs the look-and-feel as the default for the length of one test. TearDown takes it out
// again while `lnf` still exists, so the global default never points at a destroyed object.
struct WidgetTest : ::testing::Test
{
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    TarnLookAndFeel lnf;
    CorvaneProcessor processor;
};
} // namespace

TEST_F (WidgetTest, KnobFaceNeedsEightPixelsAndDrawsPaletteColours)
{
    EXPECT_EQ (countVisible (renderKnobFace (lnf, 7, 0.5, false, false, juce::Colour (palette::accent))), 0);
    EXPECT_GT (countVisible (renderKnobFace (lnf, 8, 0.5, false, false, juce::Colour (palette::accent))), 0);

    // A value of 0.75 on a large face leaves accent-coloured arc, white and bare track all visible
    // at once, so the three colours can be counted in one image.
    const auto face = renderKnobFace (lnf, 100, 0.75, false, false, juce::Colour (palette::accent));
    EXPECT_GT (countPixels (face, [] (juce::Colour c) { return near (c, palette::accent); }), 50);
    EXPECT_GT (countPixels (face, [] (juce::Colour c) { return near (c, palette::white); }), 20);
    EXPECT_GT (countPixels (face, [] (juce::Colour c) { return near (c, palette::knobTrack); }), 20);
}

TEST_F (WidgetTest, ValueArcOnlyAwayFromItsBase)
{
    // The arc (and its glow) is the only thing in the fill colour: two fills render alike
    // exactly when no arc is drawn.
    const auto arcDrawn = [this] (double value, bool bipolar, bool compact) {
        // Everything but the fill colour is the same in the two calls, so any difference between
        // the images is the arc.
        return ! sameImage (renderKnobFace (lnf, 60, value, bipolar, compact, juce::Colours::red),
                            renderKnobFace (lnf, 60, value, bipolar, compact, juce::Colours::lime));
    };
    // The base of a bipolar knob is its middle, 0.5, and that of a plain one is 0. At the base
    // there is no arc; at either end of a bipolar knob there is one.
    EXPECT_FALSE (arcDrawn (0.5, true, false));
    EXPECT_TRUE (arcDrawn (0.0, true, false));
    EXPECT_TRUE (arcDrawn (1.0, true, true));
    EXPECT_FALSE (arcDrawn (0.0, false, false));
    EXPECT_TRUE (arcDrawn (0.5, false, false));

    // A bipolar knob at its minimum runs from the top centre back to the start, so the right
    // half stays free of the fill colour.
    const auto minimum = renderKnobFace (lnf, 100, 0.0, true, false, juce::Colours::red);
    // The centre is at x = 50. Columns up to 52 count as left, which leaves room for the soft edge
    // of an arc that ends at the top centre.
    int rightRed = 0, leftRed = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (near (minimum.getPixelAt (x, y), 0xffff0000, 40))
                ++(x > 52 ? rightRed : leftRed);
    EXPECT_EQ (rightRed, 0);
    EXPECT_GT (leftRed, 50);
}

TEST_F (WidgetTest, TextButtonBackgrounds)
{
    // The button is never shown; it only carries the properties and states that the drawing code
    // reads. Colours::red is passed as the background and must not appear, since the palette
    // decides the fill.
    juce::TextButton button;
    button.setSize (80, 24);
    const auto drawBackground = [&] (bool highlighted, bool down) {
        juce::Image image (juce::Image::ARGB, 80, 24, true);
        juce::Graphics g (image);
        lnf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        return image;
    };

    // A flat button has no background at rest and gets one on hover or press.
    button.getProperties().set ("flat", true);
    EXPECT_EQ (countVisible (drawBackground (false, false)), 0);
    EXPECT_GT (countVisible (drawBackground (true, false)), 0);
    EXPECT_GT (countVisible (drawBackground (false, true)), 0);

    button.getProperties().remove ("flat");
    EXPECT_TRUE (near (drawBackground (false, false).getPixelAt (40, 12), palette::buttonFill));

    // Toggled on keeps the accent fill even when disabled; only the text dims.
    button.setToggleState (true, juce::dontSendNotification);
    button.setEnabled (false);
    EXPECT_TRUE (near (drawBackground (false, false).getPixelAt (40, 12), palette::accent));

    button.setButtonText ("WWWW");
    // The text goes into an empty image of its own, so its opacity can be read without the fill
    // behind it.
    juce::Image text (juce::Image::ARGB, 80, 24, true);
    {
        juce::Graphics g (text);
        lnf.drawButtonText (g, button, false, false);
    }
    int maxAlpha = 0;
    // countPixels serves as a plain loop here: the lambda records the highest alpha and returns
    // false, and the count is ignored. The limit of 129 is half of 255 with a little room for
    // rounding.
    countPixels (text, [&] (juce::Colour c) { maxAlpha = juce::jmax (maxAlpha, (int) c.getAlpha()); return false; });
    EXPECT_GT (maxAlpha, 0);
    EXPECT_LE (maxAlpha, 129);
}

TEST_F (WidgetTest, FontsFollowTheSizeFactor)
{
    // The expected heights are nominal sizes times a common factor of 1.22: 10.5 gives 12.81 on a
    // 30-pixel button, 9 gives 10.98 on a 20-pixel one. A "fontSize" property replaces the nominal
    // size but is still scaled.
    juce::TextButton button;
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, 30).getHeight(), 10.5f * 1.22f);
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, 20).getHeight(), 9.0f * 1.22f);
    EXPECT_TRUE (lnf.getTextButtonFont (button, 20).isBold());
    button.getProperties().set ("fontSize", 13.0);
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, 20).getHeight(), 13.0f * 1.22f);

    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getHeight(), 13.0f * 1.22f);
    EXPECT_FALSE (lnf.getPopupMenuFont().isBold());
    const auto kerned = makeFont (11.0f, true, 0.08f);
    EXPECT_FLOAT_EQ (kerned.getExtraKerningFactor(), 0.08f);
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0x592fd3e5u);
}

TEST_F (WidgetTest, KnobLayouts)
{
    struct Case
    {
        int layout, w, h;
        juce::Rectangle<int> slider, text;
    };
    // In layouts 0 and 1 the face is centred across the width, (140 - 24) / 2 = 58, and there is
    // no side text area. Layout 2 puts the face on the left and the text 5 pixels beside it;
    // layout 3 mirrors that. Where space runs out the sizes stop at zero instead of going
    // negative: in a 40-pixel-wide layout 2 the text starts at 45 with no width.
    const Case cases[] = {
        { 0, 107, 98, { 23, 18, 60, 60 }, {} },
        { 0, 80, 30, { 40, 18, 0, 0 }, {} },
        { 1, 140, 44, { 58, 0, 24, 24 }, {} },
        { 2, 100, 40, { 0, 0, 40, 40 }, { 45, 2, 50, 36 } },
        { 2, 40, 100, { 0, 0, 40, 100 }, { 45, 2, 0, 96 } },
        { 3, 100, 40, { 60, 0, 40, 40 }, { 5, 2, 50, 36 } },
    };
    for (const auto& c : cases)
    {
        KnobStyle style;
        style.layout = c.layout;
        TarnKnob knob (processor.getValueTreeState(), "comp", "COMP", nullptr, style);
        knob.setSize (c.w, c.h);
        EXPECT_EQ (knob.getSlider().getBounds(), c.slider) << "layout " << c.layout << " " << c.w << "x" << c.h;
        EXPECT_EQ (knob.getTextArea(), c.text) << "layout " << c.layout << " " << c.w << "x" << c.h;
    }

    // The 30-pixel-high knob has no room for a face and draws only text.
    KnobStyle style;
    // The formatter returns an empty string to keep value text out of the pixel counts, so white
    // can be taken as a sign of the face.
    TarnKnob knob (
        processor.getValueTreeState(), "comp", "COMP", [] (float) { return juce::String(); }, style);
    knob.setSize (80, 30);
    EXPECT_EQ (countPixels (render (knob), [] (juce::Colour c) { return near (c, palette::white); }), 0);
    knob.setSize (100, 120);
    const auto image = render (knob);
    EXPECT_GT (countPixels (image, [] (juce::Colour c) { return near (c, palette::white); }), 0);
    EXPECT_GT (countPixels (image, [] (juce::Colour c) { return near (c, palette::secondaryText, 12); }), 0);
}

TEST_F (WidgetTest, KnobBindsAndResetsToTheDefault)
{
    // An empty caption falls back to the parameter id, and the suffix is added to whatever the
    // formatter returns: "7.5" becomes "7.5 dB".
    KnobStyle style;
    style.suffix = " dB";
    TarnKnob knob (
        processor.getValueTreeState(), "body", "", [] (float v) { return juce::String (v, 1); }, style);
    knob.setSize (100, 100);
    auto& slider = knob.getSlider();
    EXPECT_TRUE (knob.isBound());
    EXPECT_EQ (knob.getCaption(), "body");
    // For a rotary slider this is the mouse travel in pixels that covers the whole range.
    EXPECT_EQ (slider.getMouseDragSensitivity(), 220);
    EXPECT_TRUE (slider.getProperties()["bipolar"].isBool());

    // Runs parameter to slider, with no wait in between: the attachment has to deliver the value
    // before the call returns.
    setValue (processor, "body", 7.5f);
    EXPECT_DOUBLE_EQ (slider.getValue(), 7.5);
    EXPECT_EQ (knob.getValueText(), "7.5 dB");

    // There are two ways back to the default, a double-click and an Alt-click. Both must reach the
    // parameter and not just the slider, which is why the parameter is read.
    slider.mouseDoubleClick (mouseAt (slider, { 50, 50 }, {}, 2));
    EXPECT_FLOAT_EQ (valueOf (processor, "body"), 0.0f);

    setValue (processor, "body", -4.0f);
    slider.mouseDown (mouseAt (slider, { 50, 50 }, juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier)));
    slider.mouseUp (mouseAt (slider, { 50, 50 }));
    EXPECT_FLOAT_EQ (valueOf (processor, "body"), 0.0f);

    // The knob follows its own slider moves into the parameter.
    slider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (valueOf (processor, "body"), 3.0f);
}

TEST_F (WidgetTest, KnobWithoutParameterStillTurns)
{
    // An unknown id must not be fatal: the knob stays unbound, shows the id as its caption, and
    // can be turned and painted. With no parameter there is no default to return to, so the
    // double-click leaves 3.0 alone. The null formatter is part of the test as well.
    TarnKnob knob (processor.getValueTreeState(), "noSuchParam", "", nullptr, {});
    knob.setSize (100, 100);
    EXPECT_FALSE (knob.isBound());
    EXPECT_EQ (knob.getCaption(), "noSuchParam");
    knob.getSlider().setValue (3.0);
    knob.getSlider().mouseDoubleClick (mouseAt (knob.getSlider(), { 50, 50 }, {}, 2));
    EXPECT_DOUBLE_EQ (knob.getSlider().getValue(), 3.0);
    EXPECT_GT (countVisible (render (knob)), 0);
}

TEST_F (WidgetTest, PowerButtonTooltipToggleAndRing)
{
    PowerButton button ("DELAY", juce::Colour (palette::accentPink));
    button.setSize (40, 40);
    EXPECT_EQ (button.getTooltip(), "Turn DELAY on/off");
    EXPECT_TRUE (button.getClickingTogglesState());

    // A wide tolerance, because a thin ring and its glow blend with what lies below them.
    const auto pink = [] (juce::Colour c) { return near (c, palette::accentPink, 30); };
    EXPECT_EQ (countPixels (render (button), pink), 0);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (countPixels (render (button), pink), 10);
}

TEST_F (WidgetTest, ChevronAtRestDrawsOnlyTheArrow)
{
    ChevronButton button ("Next preset", true);
    button.setSize (44, 34);
    const auto image = render (button);
    // Every clearly visible pixel is the arrow's text colour, and the corners stay clear.
    EXPECT_EQ (countPixels (image, [] (juce::Colour c) { return c.getAlpha() > 200 && ! near (c, palette::mainText, 10); }), 0);
    EXPECT_GT (countPixels (image, [] (juce::Colour c) { return near (c, palette::mainText); }), 5);
    // (10, 17) is halfway down the 34-pixel height, inside the pill but left of the arrow, so it
    // can gain opacity only from the hover wash tested next.
    EXPECT_EQ (image.getPixelAt (10, 17).getAlpha(), 0);

    // Hover lays a faint wash over the whole pill.
    button.setState (juce::Button::buttonOver);
    EXPECT_GT (render (button).getPixelAt (10, 17).getAlpha(), 0);
}

TEST_F (WidgetTest, LevelMeterScaleFallAndSegments)
{
    LevelMeter meter { juce::Colour (palette::accent) };
    // 22 segments in 176 pixels are 8 pixels each, which the pixel positions further down depend
    // on.
    meter.setSize (176, 12);

    meter.setLevel (1.0f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 1.0f);
    EXPECT_EQ (meter.getNumLitSegments(), 22);
    // The top three segments, 19 to 21, take the hot colour.
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ (meter.getSegmentColour (i), juce::Colour (i >= 19 ? palette::accentPink : palette::accent)) << i;

    meter.setLevel (0.0f);
    // The bar jumps up at once but comes down by 0.025 per call, so a single zero after full scale
    // leaves 0.975.
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.975f);

    // A fresh meter at half scale: about -6 dBFS lights 19 segments, none hot.
    LevelMeter half { juce::Colour (palette::accent) };
    half.setSize (176, 12);
    half.setLevel (0.5f);
    // This fits a 48 dB scale: 0.5 is -6.02 dB, and (48 - 6.02) / 48 = 0.8746. Times 22 that is
    // 19.2, so 19 segments are fully reached.
    EXPECT_NEAR (half.getLevel(), 0.8746f, 0.001f);
    EXPECT_EQ (half.getNumLitSegments(), 19);
    EXPECT_EQ (half.getSegmentColour (18), juce::Colour (palette::accent));
    EXPECT_EQ (half.getSegmentColour (19), juce::Colour (palette::segmentUnlit));
    const auto image = render (half);
    // x = 3 lies in the first segment and x = 172 in the last, which spans 168 to 175.
    EXPECT_TRUE (near (image.getPixelAt (3, 6), palette::accent));
    EXPECT_TRUE (near (image.getPixelAt (172, 6), palette::segmentUnlit));

    // Broken peaks leave a finite level.
    half.setLevel (std::numeric_limits<float>::infinity());
    EXPECT_TRUE (std::isfinite (half.getLevel()));
    half.setLevel (std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (half.getLevel()));

    LevelMeter narrow { juce::Colour (palette::accent) };
    narrow.setSize (63, 12);
    // Even at full level a bar 63 pixels wide draws nothing at all; 22 segments would get less
    // than 3 pixels each.
    narrow.setLevel (1.0f);
    EXPECT_EQ (countVisible (render (narrow)), 0);
}

TEST_F (WidgetTest, GrMeterNeedleAndReadout)
{
    // The needle is upright at 10 dB and swings 55 degrees to either side. No reduction is the
    // right-hand stop, and 25 dB rests on the left-hand one, while the text still shows the true
    // 25.
    EXPECT_FLOAT_EQ (GrMeter::needleAngle (0.0f), juce::degreesToRadians (55.0f));
    EXPECT_FLOAT_EQ (GrMeter::needleAngle (10.0f), 0.0f);
    EXPECT_FLOAT_EQ (GrMeter::needleAngle (25.0f), juce::degreesToRadians (-55.0f));
    EXPECT_EQ (GrMeter::readoutText (25.0f), "-25.0 dB");
    // A reduction that rounds to zero must not be written as "-0.0".
    EXPECT_EQ (GrMeter::readoutText (0.04f), "0.0 dB");
    EXPECT_EQ (GrMeter::readoutText (10.0f), "-10.0 dB");

    GrMeter meter;
    meter.setSize (250, 112);
    // The value is set directly, so the needle is drawn at 10 dB with no movement towards it.
    meter.value = 10.0f;
    const auto image = render (meter);
    // Needle straight up from the pivot at (125, 106).
    EXPECT_TRUE (near (image.getPixelAt (125, 50), palette::meterNeedle, 12));
    EXPECT_TRUE (near (image.getPixelAt (5, 60), palette::darkest));
}

// Adds a display to the fixture. As a member of the derived class it is destroyed before the
// processor whose state it refers to. It is also built before SetUp runs, so it has to be updated
// once the parameters are back at their defaults.
struct EqDisplayTest : WidgetTest
{
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The start preset shapes the EQ; begin from the flat defaults.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        display.setSize (428, 100);
        display.update();
    }

    // Handles move with gain and frequency, so a test that needs a position from before a change
    // must take a copy first.
    juce::Point<float> handle (int band) const { return display.getHandlePosition (band); }

    EqDisplay display { processor.getValueTreeState() };
};

TEST_F (EqDisplayTest, Mappings)
{
    // The axis is logarithmic over three decades, 20 Hz to 20 kHz. One decade takes a third of the
    // width, so 200 Hz is at 100 of 300, and the middle is 20 x sqrt (1000), about 632 Hz.
    // Positions outside the display are held at the ends.
    EXPECT_NEAR (EqDisplay::frequencyToX (20.0f, 300.0f), 0.0f, 1e-4f);
    EXPECT_NEAR (EqDisplay::frequencyToX (20000.0f, 300.0f), 300.0f, 1e-3f);
    EXPECT_NEAR (EqDisplay::frequencyToX (200.0f, 300.0f), 100.0f, 1e-3f);
    EXPECT_NEAR (EqDisplay::xToFrequency (150.0f, 300.0f), 20.0f * std::sqrt (1000.0f), 0.01f);
    EXPECT_FLOAT_EQ (EqDisplay::xToFrequency (-10.0f, 300.0f), 20.0f);
    EXPECT_FLOAT_EQ (EqDisplay::xToFrequency (400.0f, 300.0f), 20000.0f);
    // 18 dB take 42 of the 50 pixels above the centre line, which leaves a margin of 8 at the top
    // and at the bottom. At 12 dB the handle is 28 pixels up, at y = 22.
    EXPECT_FLOAT_EQ (EqDisplay::gainToY (0.0f, 100.0f), 50.0f);
    EXPECT_FLOAT_EQ (EqDisplay::gainToY (18.0f, 100.0f), 8.0f);
    EXPECT_FLOAT_EQ (EqDisplay::gainToY (-18.0f, 100.0f), 92.0f);

    setValue (processor, "air", 12.0f);
    display.update();
    EXPECT_FLOAT_EQ (handle (3).y, EqDisplay::gainToY (12.0f, 100.0f));
    EXPECT_NEAR (handle (3).x, EqDisplay::frequencyToX (12000.0f, 428.0f), 1e-3f);
}

TEST_F (EqDisplayTest, HitTesting)
{
    const auto low = handle (0);
    // The grab radius is 14 pixels and excludes its edge: 13.9 hits, 14.0 misses.
    EXPECT_EQ (display.findBandAt (low + juce::Point<float> (13.9f, 0.0f)), 0);
    EXPECT_EQ (display.findBandAt (low + juce::Point<float> (0.0f, 14.0f)), -1);

    // Two handles on one spot: the lower band wins.
    setValue (processor, "presenceFreq", 1200.0f);
    setValue (processor, "mudFreq", 1200.0f);
    display.update();
    // Both gains are at their default, so equal frequencies are enough to put the handles on the
    // same point. Without this check the next line could pass for the wrong reason.
    ASSERT_EQ (handle (1), handle (2));
    EXPECT_EQ (display.findBandAt (handle (2)), 1);
}

TEST_F (EqDisplayTest, DragMovesGainAndFrequencyWithGestures)
{
    GestureCounter gestures;
    auto* gain = processor.getValueTreeState().getParameter ("body");
    auto* freq = processor.getValueTreeState().getParameter ("bodyFreq");
    gain->addListener (&gestures);
    freq->addListener (&gestures);

    const auto start = handle (0);
    display.mouseDown (mouseAt (display, start));
    EXPECT_EQ (display.getDragBand(), 0);
    // One press opens a gesture on the gain and another on the frequency, because a single drag
    // can move both.
    EXPECT_EQ (gestures.begins, 2);

    // Shift: 100 pixels up move the handle as far as 25 would.
    display.mouseDrag (mouseAt (display, start - juce::Point<float> (0.0f, 100.0f), juce::ModifierKeys::shiftModifier));
    // Shift scales the movement to a quarter. 25 of the 42 pixels that stand for 18 dB give about
    // 10.7 dB, still under the 12 dB limit, so the scaling is not hidden by the clamp.
    const auto expected = 25.0f / 42.0f * 18.0f;
    EXPECT_NEAR (valueOf (processor, "body"), expected, 0.051f);
    EXPECT_NEAR (valueOf (processor, "bodyFreq"), 150.0f, 0.51f);

    // Far past the top: the gain stops at +12 dB although the scale goes to 18.
    display.mouseDrag (mouseAt (display, start - juce::Point<float> (0.0f, 400.0f)));
    // The parameter and the display's own copy are checked separately, with no update() in
    // between: a drag must refresh the display by itself.
    EXPECT_FLOAT_EQ (valueOf (processor, "body"), 12.0f);
    EXPECT_FLOAT_EQ (display.getBandGain (0), 12.0f);

    // Sideways: an octave is log10 (2) of a third of the width.
    const auto before = handle (0);
    // log10 (2) of 142.67 pixels is about 43. The height stays at 400 above the start, so the gain
    // must remain at its limit while only the frequency doubles.
    display.mouseDrag (mouseAt (display, start + juce::Point<float> (428.0f / 3.0f * std::log10 (2.0f), -400.0f)));
    EXPECT_NEAR (valueOf (processor, "bodyFreq"), 2.0f * EqDisplay::xToFrequency (before.x, 428.0f), 1.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "body"), 12.0f);

    display.mouseUp (mouseAt (display, start));
    EXPECT_EQ (display.getDragBand(), -1);
    EXPECT_EQ (gestures.ends, 2);

    // `gestures` is a local object and the parameters live on in the fixture, so it has to be
    // detached before the test returns.
    gain->removeListener (&gestures);
    freq->removeListener (&gestures);
}

TEST_F (EqDisplayTest, DoubleClickResetsTheBandInItsOwnGestures)
{
    setValue (processor, "air", -7.0f);
    setValue (processor, "airFreq", 6000.0f);
    display.update();

    GestureCounter gestures;
    auto* gain = processor.getValueTreeState().getParameter ("air");
    // Only the gain is watched here, so the counts below are for one parameter.
    gain->addListener (&gestures);

    // A real double-click: the second mouse-down opens a drag before the double-click arrives.
    const auto at = handle (3);
    // The press opens the first gesture. The double-click must end it, then wrap the reset in a
    // second one, and the final mouse-up must add nothing: two begins, two ends, no drag left
    // open.
    display.mouseDown (mouseAt (display, at));
    display.mouseDoubleClick (mouseAt (display, at, {}, 2));
    display.mouseUp (mouseAt (display, at));

    EXPECT_FLOAT_EQ (valueOf (processor, "air"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "airFreq"), 12000.0f);
    // Read without update(), so the reset has to reach the display directly.
    EXPECT_FLOAT_EQ (display.getBandFrequency (3), 12000.0f);
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
    EXPECT_EQ (display.getDragBand(), -1);
    gain->removeListener (&gestures);
}

TEST_F (EqDisplayTest, CurveFollowsTheBands)
{
    // Flat: the curve lies on the 0 dB line and encloses nothing.
    auto response = display.createResponsePath();
    // y = 50 is 0 dB in the 100-pixel-high display.
    EXPECT_NEAR (response.getBounds().getY(), 50.0f, 0.01f);
    EXPECT_NEAR (response.getBounds().getHeight(), 0.0f, 0.01f);
    EXPECT_NEAR (display.createAreaPath (response).getBounds().getHeight(), 0.0f, 0.01f);

    // A +6 dB low band lifts the curve at its frequency, by about the band gain below it.
    setValue (processor, "body", 6.0f);
    display.update();
    response = display.createResponsePath();
    // 6 dB are 14 pixels, so the top of the curve should be at y = 36.
    const auto sixDb = EqDisplay::gainToY (6.0f, 100.0f);
    EXPECT_NEAR (response.getBounds().getY(), sixDb, 0.5f);
    juce::Point<float> nearest;
    // Searching from the top edge above 150 Hz finds the curve near that frequency. A shelf has
    // half its gain there, about 3 dB or 7 pixels, so a lift of more than 3 pixels is a safe lower
    // bound.
    response.getNearestPoint ({ EqDisplay::frequencyToX (150.0f, 428.0f), 0.0f }, nearest);
    EXPECT_LT (nearest.y, 50.0f - 3.0f);
    EXPECT_GT (display.createAreaPath (response).getBounds().getHeight(), 10.0f);

    // Switched off, the band contributes nothing; its read-out says so.
    setValue (processor, "bodyOn", 0.0f);
    display.update();
    EXPECT_FALSE (display.isBandOn (0));
    EXPECT_NEAR (display.createResponsePath().getBounds().getHeight(), 0.0f, 0.01f);
    // The label keeps the frequency and replaces the gain by OFF. Frequencies from the kilohertz
    // range are written with one decimal, and a gain of zero carries a plus sign.
    EXPECT_EQ (display.getReadoutText (0), "LOW  150 Hz  OFF");
    EXPECT_EQ (display.getReadoutText (3), "HIGH  12.0 kHz  +0.0 dB");

    // The off handle is hollow: dark fill with a grey ring.
    const auto image = render (display);
    const auto h0 = handle (0);
    // The handle's centre pixel tells the two states apart: the dark fill when off, white when on.
    EXPECT_TRUE (near (image.getPixelAt ((int) h0.x, (int) h0.y), palette::darkest, 12));
    const auto h3 = handle (3);
    EXPECT_TRUE (near (image.getPixelAt ((int) h3.x, (int) h3.y), palette::white, 12));
}

// The read-out box grows with its text: every band's whole read-out shows, at the widest values.
TEST_F (EqDisplayTest, ReadoutBoxHoldsItsWholeText)
{
    const auto font = makeFont (9.5f, true, 0.0f);
    // 0 and 1 are the normalised ends of each range, so gain and frequency take their extreme
    // values together and push the handles towards the edges.
    for (const auto end : { 0.0f, 1.0f })
    {
        for (const auto* id : { "body", "mud", "presence", "air", "bodyFreq", "mudFreq", "presenceFreq", "airFreq" })
            processor.getValueTreeState().getParameter (id)->setValueNotifyingHost (end);
        display.update();
        for (int band = 0; band < EqDisplay::numBands; ++band)
        {
            display.mouseMove (mouseAt (display, handle (band)));
            // An assertion, because the read-out bounds that follow belong to the hovered band and
            // would say nothing about this one otherwise.
            ASSERT_EQ (display.getHoverBand(), band);
            const auto box = display.getReadoutBounds();
            EXPECT_GE (box.getWidth(), font.getStringWidthFloat (display.getReadoutText (band)) + 4.0f) << display.getReadoutText (band);
            EXPECT_TRUE (display.getLocalBounds().toFloat().contains (box)) << band;
        }
        // Ends the hover before the parameters jump to the other end, so no band is still marked
        // when the handles move.
        display.mouseExit (mouseAt (display, { -5.0f, -5.0f }));
    }
}

// Small steps add up: each move is not snapped back on its own to the parameter's grid.
TEST_F (EqDisplayTest, SmallDragStepsAccumulate)
{
    // Sends one press, a row of moves at growing distance from the starting point, and a release.
    // The start is fixed before the press because the handle itself moves along with the drag.
    const auto dragInSteps = [&] (int band, juce::Point<float> step, int steps, juce::ModifierKeys mods) {
        const auto start = handle (band);
        display.mouseDown (mouseAt (display, start));
        for (int i = 1; i <= steps; ++i)
            display.mouseDrag (mouseAt (display, start + step * (float) i, mods));
        display.mouseUp (mouseAt (display, start + step * (float) steps));
    };

    // Ten pixels up in single pixels: 10 / 42 of 18 dB.
    dragInSteps (0, { 0.0f, -1.0f }, 10, {});
    // One pixel is 0.43 dB. If each step were rounded to 0.4 on its own, ten would give 4.0
    // instead of 4.29 dB and miss the tolerance.
    EXPECT_NEAR (valueOf (processor, "body"), 10.0f / 42.0f * 18.0f, 0.051f);

    // A 120 pixel Shift-drag to the right moves as far as 30 pixels would.
    const auto from = valueOf (processor, "mudFreq");
    dragInSteps (1, { 1.0f, 0.0f }, 120, juce::ModifierKeys::shiftModifier);
    // The full width covers a factor of 1000, so 30 of 428 pixels multiply the frequency by about
    // 1.62. Each Shift step is a quarter of a pixel, the sort of movement that rounding could
    // swallow whole.
    EXPECT_NEAR (valueOf (processor, "mudFreq"), from * std::pow (1000.0f, 30.0f / 428.0f), 1.0f);
}

TEST_F (EqDisplayTest, HoverShowsTheReadout)
{
    const auto withoutHover = render (display);
    display.mouseMove (mouseAt (display, handle (1)));
    EXPECT_EQ (display.getHoverBand(), 1);
    EXPECT_FALSE (sameImage (withoutHover, render (display)));
    display.mouseExit (mouseAt (display, { -5.0f, -5.0f }));
    EXPECT_EQ (display.getHoverBand(), -1);
    // Leaving must restore the picture exactly, with no trace of the hover.
    EXPECT_TRUE (sameImage (withoutHover, render (display)));
}

// The cuts show where they act, and every scale label, the cut labels and the analyser choice
// lie inside the display without touching one another, with the cuts and the spectrum on or off.
TEST_F (EqDisplayTest, CutRegionsAndLabelsNeverOverlap)
{
    // At the defaults both cuts rest at the ends of the scale and have no region to show.
    EXPECT_TRUE (display.getLowCutRegion().isEmpty());
    EXPECT_TRUE (display.getHighCutRegion().isEmpty());

    // Three settings: cuts at the ends of the scale and thus out of action, moderate cuts, and
    // deep cuts that bring the two labels closer together.
    for (const auto& [low, high] : { std::pair { 20.0f, 20000.0f }, std::pair { 120.0f, 8000.0f }, std::pair { 300.0f, 2000.0f } })
        for (const bool spectrum : { false, true })
        {
            setValue (processor, "lowCut", low);
            setValue (processor, "highCut", high);
            display.update();
            EqDisplay::Spectrum levels;
            levels.fill (-40.0f);
            display.setSpectrum (spectrum ? &levels : nullptr, spectrum ? &levels : nullptr);
            SCOPED_TRACE (juce::String (low) + " / " + juce::String (high) + (spectrum ? " with spectrum" : ""));

            if (low > 21.0f)
            {
                // The region reaches from the left edge up to the cut frequency: 120 Hz is at x =
                // 111 of 428.
                EXPECT_NEAR (display.getLowCutRegion().getRight(), EqDisplay::frequencyToX (low, 428.0f), 1e-3f);
            }
            if (high < 19900.0f)
            {
                EXPECT_NEAR (display.getHighCutRegion().getX(), EqDisplay::frequencyToX (high, 428.0f), 1e-3f);
            }

            auto boxes = display.getLabels();
            // The analyser choice is a child component, not a label, so it is added by hand to go
            // through the same checks.
            boxes.push_back ({ "analyser choice", display.getAnalyserChoice().getBounds().toFloat(), juce::Justification::centred });
            int cuts = 0;
            for (size_t i = 0; i < boxes.size(); ++i)
            {
                // Counting the cut labels makes sure that they are present for active cuts and
                // absent for idle ones; the overlap check alone would also pass if they were
                // missing.
                cuts += boxes[i].text.contains ("CUT") ? 1 : 0;
                EXPECT_TRUE (display.getLocalBounds().toFloat().contains (boxes[i].area)) << boxes[i].text;
                for (size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE (boxes[i].area.intersects (boxes[j].area)) << boxes[i].text << " / " << boxes[j].text;
            }
            EXPECT_EQ (cuts, (low > 21.0f ? 1 : 0) + (high < 19900.0f ? 1 : 0));
        }
}

// The meters a producer reads: a scale, the held peak, a clip mark that stays until a click,
// and the output's short-term and integrated loudness, none of it overlapping.
TEST_F (WidgetTest, LevelMeterHoldsPeaksMarksClipsAndReadsLoudness)
{
    // The second argument turns on the larger form with peak, clip mark and loudness.
    LevelMeter meter { juce::Colour (palette::accentPink), true };
    meter.setSize (240, 40);

    meter.setLevel (0.5f, 0.0);
    EXPECT_EQ (meter.getPeakText(), "PEAK -6.0 dB");
    meter.setLevel (0.1f, 500.0); // held for two seconds
    EXPECT_EQ (meter.getPeakText(), "PEAK -6.0 dB");
    // The second argument of setLevel is a time in milliseconds. At 500 the 0.5 peak is still
    // within its two seconds; at 2600 it has run out and the present level, 0.1 or -20 dB, takes
    // its place.
    meter.setLevel (0.1f, 2600.0);
    EXPECT_EQ (meter.getPeakText(), "PEAK -20.0 dB");
    EXPECT_FALSE (meter.isClipped());
    meter.setLevel (1.0f, 2700.0);
    // More than six seconds after the full-scale sample the peak hold is long over, so only a
    // latched mark can still be lit.
    meter.setLevel (0.0f, 9000.0);
    EXPECT_TRUE (meter.isClipped()); // stays lit
    const auto image = render (meter);
    const auto clip = meter.getClipArea().getCentre().toInt();
    EXPECT_GT (image.getPixelAt (clip.x, clip.y).getRed(), 200);

    // 3 s of a block power of 0.01 (-20.7 LUFS), then silence, which the gate leaves out of
    // the integrated loudness while the short-term falls.
    for (int i = 0; i < 30; ++i)
        meter.addLoudnessBlock (0.01);
    EXPECT_NEAR (meter.getLoudness().getShortTermLufs(), -20.691, 0.01);
    for (int i = 0; i < 30; ++i)
        meter.addLoudnessBlock (0.0);
    // The 30 silent blocks fill the whole three-second window. Zero power has no finite loudness,
    // and the text shows it as "--".
    EXPECT_FALSE (std::isfinite (meter.getLoudness().getShortTermLufs()));
    // 27 whole 400 ms blocks, and the three that reach into the silence (3/4, 2/4, 1/4 of the
    // power, all within 10 LU); the silent ones are gated out.
    EXPECT_NEAR (meter.getLoudness().getIntegratedLufs(), -0.691 + 10.0 * std::log10 ((27 * 0.01 + 0.015) / 30.0), 0.01);
    EXPECT_EQ (meter.getLoudnessText(), "S --  I -20.9 LUFS");

    // A click clears the mark and starts the integrated anew.
    meter.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &meter, &meter, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_FALSE (meter.isClipped());
    // With its history gone the integrated loudness has no value until new blocks pass the gate.
    EXPECT_FALSE (std::isfinite (meter.getLoudness().getIntegratedLufs()));

    // Layout: every part inside the meter, none over another, the longest texts included.
    for (int i = 0; i < 30; ++i)
        meter.addLoudnessBlock (1.0e-7); // -70.7 LUFS: below the gate
    meter.setLevel (0.004f, 20000.0);
    std::vector<std::pair<juce::String, juce::Rectangle<float>>> parts { { "bar", meter.getBarArea() }, { "clip", meter.getClipArea() } };
    const auto font = makeFont (9.0f, true);
    // The loudness area is measured against a fixed worst-case text, not the current one. The peak
    // text is real: 0.004 is -48.0 dB, which has two digits before the point.
    for (const auto& [name, area, text] : { std::tuple { "peak", meter.getPeakTextArea(), meter.getPeakText() },
                                            std::tuple { "loudness", meter.getLoudnessTextArea(), juce::String ("S -100.0  I -100.0 LUFS") } })
    {
        EXPECT_LE (font.getStringWidthFloat (text), area.getWidth()) << name;
        parts.push_back ({ name, area });
    }
    // The scale labels join the other parts, so they are checked against the bar, the mark and the
    // two texts as well as against each other.
    for (const auto& label : meter.getScaleLabels())
        parts.push_back (label);
    for (size_t i = 0; i < parts.size(); ++i)
    {
        EXPECT_TRUE (meter.getLocalBounds().toFloat().contains (parts[i].second)) << parts[i].first;
        for (size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE (parts[i].second.intersects (parts[j].second)) << parts[i].first << " / " << parts[j].first;
    }
}
