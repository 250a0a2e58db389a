/*
 * Builds real processors, panels and editors without a host and checks what the user would see:
 * geometry, bindings, dimming, meters, presets, dialogs and drawing. A typical test changes a
 * parameter or preset on the processor, then reads the result from the panel's components, so the
 * path from parameter to control is exercised as a whole. Meter readings and the preset name reach
 * the panel through tick(), which the tests call by hand. Tests on the Editor fixture share the
 * preset folder on disk, which is why it is emptied around each one. Button and menu handlers are
 * called directly, while real key handling is limited to the dialog test, which needs a display.
 */
#include <gtest/gtest.h>

#include "plugin/CorvaneProcessor.h"
#include "presets/PresetFiles.h"
#include "ui/pages/CorvaneEditor.h"
#include "ui/pages/MainPanel.h"
#include "ui/pages/MainPanelDrawing.h"
#include "ui/pages/PresetBrowser.h"
#include "ui/widgets/GrMeter.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/TarnLookAndFeel.h"

#include <algorithm>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

using namespace corvane;

namespace
{
// Takes the value in the parameter's own units and sends it normalised, the way a host would, so
// listeners are notified. The ASSERT leaves just this helper: with an unknown id the calling test
// records a failure and carries on.
void setPlain (CorvaneProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Reads the value in real units from the atomic the value tree keeps for the audio side. The id
// must exist, because the pointer is dereferenced without a check.
float plain (CorvaneProcessor& p, const juce::String& id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

// Looks among the panel's direct children, not deeper. An unknown id records a failure and yields
// a shared blank component, so callers can chain calls such as getAlpha() without meeting a null
// reference.
juce::Component& child (MainPanel& panel, const juce::String& id)
{
    auto* c = panel.findChildWithID (id);
    EXPECT_NE (c, nullptr) << id;
    static juce::Component none;
    return c != nullptr ? *c : none;
}

// Runs the button's onClick handler directly, without a mouse event. The toggle state therefore
// does not change; tests that need that use setToggleState instead.
void click (MainPanel& panel, const juce::String& id)
{
    auto* button = dynamic_cast<juce::Button*> (panel.findChildWithID (id));
    ASSERT_NE (button, nullptr) << id;
    ASSERT_TRUE (button->onClick != nullptr) << id;
    button->onClick();
}

juce::File presetsFolder() { return PresetManager::getPresetsFolder(); }

// Works on the folder PresetManager itself uses and deletes the files there that carry the preset
// extension, whoever saved them. Subfolders are not entered and other extensions are left alone.
void removeUserPresets()
{
    for (const auto& f : presetsFolder().findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetFileExtension))
        f.deleteFile();
}

// GoogleTest builds a new fixture object for each test, so parameter changes do not carry over,
// but preset files would. Clearing them before and after keeps one test's saved names out of
// another's lists. The processor is a member and so already exists when SetUp runs.
struct Editor : ::testing::Test
{
    void SetUp() override { removeUserPresets(); }
    void TearDown() override { removeUserPresets(); }

    CorvaneProcessor processor;
};

// Holds an environment variable for the length of a scope. Leaving the scope removes the variable;
// an earlier value is not put back. An empty value still sets it, which differs from having no
// variable.
struct ScopedEnv
{
    ScopedEnv (const char* name, const char* value) : key (name) { setenv (name, value, 1); }
    ~ScopedEnv() { unsetenv (key); }
    // Just the pointer is kept for unsetenv, so the name must outlive the object; a string literal
    // does.
    const char* key;
};
} // namespace

TEST_F (Editor, SizeLimitsAspectRatioAndUniformScale)
{
    CorvaneEditor editor (processor);
    auto& panel = editor.getMainPanel();

    EXPECT_EQ (editor.getWidth(), 1200);
    EXPECT_EQ (editor.getHeight(), 640);
    EXPECT_EQ (editor.getScale(), 1.0f);
    EXPECT_TRUE (panel.getTransform().isIdentity());
    EXPECT_TRUE (editor.isResizable());

    struct Case
    {
        int w, h;
    };
    // What the editor asks hosts for: 75 % to 200 % of the canvas, in its shape.
    for (auto c : { Case { 1000, 1000 }, Case { 500, 200 }, Case { 4000, 3000 }, Case { 1500, 800 }, Case { 900, 480 }, Case { 2400, 1280 } })
    {
        // Goes through the editor's constrainer, which applies limits and shape. A plain setBounds
        // would skip both, and that case has its own test with imposed sizes.
        editor.setBoundsConstrained ({ 0, 0, c.w, c.h });
        const auto w = editor.getWidth(), h = editor.getHeight();
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " -> " + juce::String (w) + "x" + juce::String (h));
        EXPECT_GE (w, 900);
        EXPECT_LE (w, 2400);
        EXPECT_GE (h, 480);
        EXPECT_LE (h, 1280);
        // 1200 / 640 is 1.875. The tolerance leaves room for whole pixels: 1000 x 533, for
        // instance, gives 1.876.
        EXPECT_NEAR ((double) w / h, 1.875, 0.01);
        // Laid out once; only the transform follows the window.
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1200, 640));
        // getBounds() ignores the component's transform and getBoundsInParent() applies it. The
        // first must stay at the canvas size while this one follows the window, to within a pixel
        // of rounding.
        EXPECT_NEAR (panel.getBoundsInParent().getWidth(), w, 1);
    }

    // Going back to the design size must bring back exactly 1.0 and an identity transform, with no
    // remainder from the scales used before.
    editor.setBoundsConstrained ({ 0, 0, 1200, 640 });
    EXPECT_EQ (editor.getScale(), 1.0f);
    EXPECT_TRUE (panel.getTransform().isIdentity());
}

namespace
{
// Where the pixels that are not the backdrop lie, leaving out the resizing corner.
juce::Rectangle<int> drawnArea (const juce::Image& image)
{
    // Compared with alpha forced to opaque on the image side, so that colour alone decides whether
    // a pixel counts as drawn.
    const auto backdrop = juce::Colour (palette::windowBackground);
    // The edges start inside out, so the first drawn pixel sets all four. If nothing is drawn they
    // stay that way and the width comes out negative, which fails the caller's minimum width
    // check.
    int left = image.getWidth(), top = image.getHeight(), right = 0, bottom = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).withAlpha (1.0f) != backdrop && (x < image.getWidth() - 24 || y < image.getHeight() - 24))
            {
                // The condition above drops just the square of 24 by 24 pixels at the bottom
                // right; the rest of the last rows and columns still counts.
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                // One past the pixel, because the right and bottom edges of a rectangle are
                // exclusive. A single drawn pixel at x = 5 gives left 5, right 6 and width 1.
                right = juce::jmax (right, x + 1);
                bottom = juce::jmax (bottom, y + 1);
            }
    return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}
} // namespace

// Hosts may set any size (a VST3 host's onSize, an LV2 host's window): the whole canvas shows,
// centred, with the backdrop around it, and the editor reopens at the size it had.
TEST_F (Editor, ImposedSizesShowTheWholeCanvasAndAreKept)
{
    struct Case
    {
        const char* name;
        int w, h;
    };
    for (auto c : { Case { "square", 900, 900 }, Case { "very wide", 2400, 500 }, Case { "very tall", 700, 1300 },
                    Case { "below the minimum", 600, 300 }, Case { "wide in a host", 1750, 700 }, Case { "tall in a host", 1300, 1000 } })
    {
        SCOPED_TRACE (juce::String (c.name) + " " + juce::String (c.w) + "x" + juce::String (c.h));
        {
            CorvaneEditor editor (processor);
            // Set directly, past the constrainer, as a host that dictates the size would do.
            // Neither the limits nor the aspect ratio apply here.
            editor.setBounds (0, 0, c.w, c.h);
            // The tighter axis decides. A 900 x 900 window gives min (0.75, 1.41) = 0.75, so the
            // canvas is 900 x 480 with its top at 210. A 2400 x 500 window gives min (2.0, 0.78)
            // and is bound by its height.
            const auto scale = juce::jmin (c.w / 1200.0f, c.h / 640.0f);
            EXPECT_FLOAT_EQ (editor.getScale(), scale);
            const auto fitted = juce::Rectangle<float> (1200.0f * scale, 640.0f * scale).withCentre ({ c.w / 2.0f, c.h / 2.0f });
            const auto canvas = editor.getMainPanel().getBoundsInParent().toFloat();
            EXPECT_NEAR (canvas.getX(), fitted.getX(), 1.0f);
            EXPECT_NEAR (canvas.getY(), fitted.getY(), 1.0f);
            EXPECT_NEAR (canvas.getRight(), fitted.getRight(), 1.0f);
            EXPECT_NEAR (canvas.getBottom(), fitted.getBottom(), 1.0f);

            // The transform could be right while the drawing is cropped or spills over, so the
            // painted pixels are checked too: inside the fitted area, and covering at least nine
            // tenths of it in both directions.
            const auto drawn = drawnArea (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f)).toFloat();
            EXPECT_TRUE (fitted.expanded (1.0f).contains (drawn)) << drawn.toString() << " outside " << fitted.toString();
            EXPECT_GE (drawn.getWidth(), 0.9f * fitted.getWidth()) << drawn.toString();
            EXPECT_GE (drawn.getHeight(), 0.9f * fitted.getHeight()) << drawn.toString();
        }

        // The next editor opens at that size, held to the limits it announces; a host's passing
        // sizes of a few pixels are not kept.
        {
            // Uses the same processor, where the size is remembered, and is destroyed before the
            // next editor opens. If 1 x 1 or 0 x 0 were stored, the reopened editor would come up
            // at its minimum instead of the size set earlier.
            CorvaneEditor passing (processor);
            passing.setBounds (0, 0, 1, 1);
            passing.setBounds (0, 0, 0, 0);
        }
        CorvaneEditor reopened (processor);
        // Each axis is limited by itself and the shape is not corrected: 700 x 1300 reopens at 900
        // x 1280, and 2400 x 500 at 2400 x 500, as 500 is above the minimum height.
        EXPECT_EQ (reopened.getWidth(), juce::jlimit (900, 2400, c.w));
        EXPECT_EQ (reopened.getHeight(), juce::jlimit (480, 1280, c.h));
        EXPECT_EQ (reopened.getConstrainer()->getMinimumWidth(), 900);
        EXPECT_EQ (reopened.getConstrainer()->getMinimumHeight(), 480);
    }
}

namespace
{
// A named box a page shows: a control, a knob's dial, or the letters of a knob's caption or value.
struct Box
{
    juce::String name;
    juce::Rectangle<float> area;
    // Marks letters, which overlaps() widens by a pixel at both ends before comparing.
    bool text;
};

// Appends boxes for the visible direct children of parent, in the coordinates of page, so that
// boxes from different children can be compared. Hidden children are skipped: two controls that
// take turns in the same place are not an overlap. The list is not cleared, so callers can add
// boxes of their own.
void addBoxes (std::vector<Box>& boxes, juce::Component& parent, juce::Component& page, const juce::String& prefix = {})
{
    for (auto* c : parent.getChildren())
    {
        if (! c->isVisible())
            continue;
        // The component ID is preferred and the plain name is the fallback, so that a failure
        // message can still point at a control without an ID.
        const auto name = prefix + (c->getComponentID().isNotEmpty() ? c->getComponentID() : c->getName());
        const auto toPage = [&] (juce::Rectangle<float> r) { return page.getLocalArea (c, r); };

        if (auto* knob = dynamic_cast<TarnKnob*> (c))
        {
            // A knob counts as its dial and its texts rather than its full bounds. Empty margins
            // of neighbouring knobs may then overlap without failing the test.
            boxes.push_back ({ name + " dial", toPage (knob->getSlider().getBounds().toFloat()), false });
            // A knob without a caption has empty bounds here and gets no box for it.
            if (! knob->getCaptionBounds().isEmpty())
                boxes.push_back ({ name + " caption", toPage (knob->getCaptionBounds()), true });
            boxes.push_back ({ name + " value", toPage (knob->getValueBounds()), true });
        }
        else
        {
            boxes.push_back ({ name, toPage (c->getLocalBounds().toFloat()), false });
        }
    }
}

// Pairs that overlap, texts with a pixel of room at both ends so that they may not touch either.
juce::StringArray overlaps (const std::vector<Box>& boxes)
{
    juce::StringArray found;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
        {
            // Copies, because each pair widens its own; growing the stored boxes would add up over
            // the comparisons. Two texts on one line need a gap of 2 px, a text and a control 1
            // px. Edges that merely meet do not count as an intersection.
            auto a = boxes[i].area, b = boxes[j].area;
            if (boxes[i].text)
                a = a.expanded (1.0f, 0.0f);
            if (boxes[j].text)
                b = b.expanded (1.0f, 0.0f);
            if (a.intersects (b))
                found.add (boxes[i].name + " / " + boxes[j].name);
        }
    return found;
}
} // namespace

// Every control lies on the canvas inside one section of the page, the bound ones follow their
// parameter, and no two controls, dials or texts overlap on either page, in every module state.
TEST_F (Editor, ControlsSitInsideTheirSectionsBoundAndNeverOverlap)
{
    CorvaneEditor editor (processor);
    auto& panel = editor.getMainPanel();

    // The component IDs are a contract (tests, snapshots, host scripts): child order included.
    juce::StringArray order;
    // Collected in child order and compared as one string, so a failure prints both full lists,
    // and a swapped pair fails as well as a lost one.
    for (auto* c : panel.getChildren())
        order.add (c->getComponentID());
    const juce::StringArray expected { "comp", "body", "mud", "presence", "air", "deess", "chorus", "drive", "tone",
                                       "shortVerb", "revReturn", "revPreDelay", "revDecay", "revWidth", "dlyReturn", "dlyTime", "dlyFeedback", "input",
                                       "output", "eqConsole", "revSync", "dlyPingPong", "dlyLofi", "revType", "grMeter", "eqDisplay", "inputMeter",
                                       "outputMeter", "previousPreset", "nextPreset", "presetName", "save", "compareA", "compareB", "bypass", "match", "tempo", "options",
                                       "advancedToggle", "compOn", "eqOn", "colorOn", "revOn", "dlyOn", "bodyOn", "mudOn", "presenceOn", "airOn",
                                       "deessOn", "chorusOn", "satOn", "shortVerbOn", "advancedPanel" };
    EXPECT_EQ (order.joinIntoString (" "), expected.joinIntoString (" "));

    // Header, the four cards and the bottom bar, as the background draws them.
    const juce::Rectangle<float> sections[] = { { 0, 0, 1200, 74 }, { 30, 82, 460, 176 }, { 30, 270, 460, 262 }, { 504, 82, 666, 176 }, { 504, 270, 666, 262 }, { 30, 544, 1140, 74 } };

    auto& tree = processor.getValueTreeState();
    for (auto* c : panel.getChildren())
    {
        // The advanced panel lies over several cards by design and its contents are checked
        // separately further down.
        if (c == &panel.getAdvancedPanel())
            continue;
        const auto id = c->getComponentID();
        const auto bounds = c->getBounds().toFloat();
        // A single section must hold the whole control; one that straddles the gap between two
        // cards fails although both ends are on a card.
        EXPECT_TRUE (std::any_of (std::begin (sections), std::end (sections), [&] (auto s) { return s.contains (bounds); }))
            << id << " lies outside every section";

        // Bound controls follow their parameter both ways.
        auto* parameter = tree.getParameter (id);
        // Controls whose ID is no parameter, such as the meters and preset buttons, are checked
        // for position alone.
        if (parameter == nullptr)
            continue;
        if (auto* knob = dynamic_cast<TarnKnob*> (c))
        {
            EXPECT_TRUE (knob->isBound()) << id;
            parameter->setValueNotifyingHost (0.75f);
            // Compared with the value read back from the parameter rather than with 0.75, so that
            // a parameter that snaps to steps is not held to a value it cannot take.
            EXPECT_NEAR (knob->getSlider().getValue(), parameter->convertFrom0to1 (parameter->getValue()), 1e-3) << id;
        }
        else if (auto* button = dynamic_cast<juce::Button*> (c))
        {
            // Both states are visited, so a button stuck in either one fails, whatever the default
            // is.
            for (const auto on : { false, true })
            {
                parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
                EXPECT_EQ (button->getToggleState(), on) << id;
            }
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (c))
        {
            // The normalised maximum stands for the last choice, so this fails when the box and
            // the parameter differ in their number of entries.
            parameter->setValueNotifyingHost (1.0f);
            EXPECT_EQ (box->getSelectedItemIndex(), box->getNumItems() - 1) << id;
        }
        // Put back so that the next control is tested from the defaults, for example with its
        // module on if that is the default.
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }

    // The reverb types are the engine's own names.
    auto& type = dynamic_cast<juce::ComboBox&> (child (panel, "revType"));
    // An ASSERT, because the loop below reads both lists with the same index.
    ASSERT_EQ (type.getNumItems(), reverbTypes().size());
    for (int i = 0; i < type.getNumItems(); ++i)
        EXPECT_EQ (type.getItemText (i), reverbTypes()[i].toUpperCase());

    // The longest texts each knob shows: every parameter at both ends of its range.
    for (const auto end : { 0.0f, 1.0f })
    {
        // IDs ending in "On" are left out so that the low end does not switch modules off. The
        // remaining sync parameters are moved here too, but the loop over the cards sets them
        // again before it measures.
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (! ranged->getParameterID().endsWith ("On") && ranged->getParameterID() != "fxFlangerSync")
                    ranged->setValueNotifyingHost (end);
        panel.tick();

        // The picture itself is not examined. This runs the painting code with the parameters at
        // their limits before the boxes are measured.
        juce::Image image (juce::Image::ARGB, 1200, 640, true);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);

        std::vector<Box> mainPage;
        addBoxes (mainPage, panel, panel);
        EXPECT_EQ (overlaps (mainPage).joinIntoString (", "), "") << "main page, parameters at " << end;

        // Every card of the advanced page, with sync on and off.
        for (const auto sync : { false, true })
        {
            // Sync is tried in both states because it can change which controls and texts a card
            // shows.
            for (auto* id : { "fxFlangerSync", "fxChorusSync", "fxPhaserSync", "fxTremSync" })
                tree.getParameter (id)->setValueNotifyingHost (sync ? 1.0f : 0.0f);
            auto& advanced = panel.getAdvancedPanel();
            for (int i = 0; i < advanced.getNumCards(); ++i)
            {
                auto& card = advanced.getCard (i);
                // Called by hand because the sync parameters have just changed and no tick
                // follows. addBoxes() then sees the visibility that belongs to the new state.
                card.refreshState();
                std::vector<Box> boxes;
                addBoxes (boxes, card, card);
                // The animated picture is drawn by the card and is not a child, so addBoxes()
                // cannot find it. Adding it here keeps controls and texts off it.
                boxes.push_back ({ "picture", card.getAnimatedArea().toFloat(), false });
                EXPECT_EQ (overlaps (boxes).joinIntoString (", "), "") << card.getInfo().title << (sync ? " synced" : "");
                for (const auto& b : boxes)
                    EXPECT_TRUE (card.getLocalBounds().toFloat().contains (b.area)) << card.getInfo().title << " " << b.name;
            }
        }
    }
}

// At rest the needle lies on the "0" tick: the numbers sit beyond its reach.
TEST (GrMeterLayout, NeedleNeverCoversTheScaleNumbers)
{
    // The five scale labels are paired with five needle positions below, which covers needles
    // resting on the label's own tick as well as on its neighbours.
    for (const auto tick : { 0, 5, 10, 15, 20 })
    {
        const auto label = GrMeter::labelBounds (tick, 250.0f, 112.0f);
        EXPECT_TRUE (juce::Rectangle<float> (0, 0, 250, 112).contains (label)) << tick;
        // The glyphs fill the middle of their box; the needle's glow is 7 px wide.
        const auto glyphs = label.withSizeKeepingCentre (16.0f, 10.0f).expanded (GrMeter::needleGlowWidth / 2.0f);
        for (const auto reduction : { 0.0f, 5.0f, 10.0f, 15.0f, 20.0f })
        {
            // The label's box was cut to 16 x 10 px and grown by half the glow width on each side.
            // With a 7 px glow that is 23 x 17 px, so the needle can be treated as a line without
            // thickness.
            const auto needle = GrMeter::needleLine (reduction, 250.0f, 112.0f);
            juce::Path path;
            path.startNewSubPath (needle.getStart());
            path.lineTo (needle.getEnd());
            // A straight line that runs through a rectangle must cross one of its diagonals, even
            // when it just clips a corner. A needle that stops short of both diagonals is caught
            // by testing whether its tip lies inside.
            EXPECT_FALSE (path.intersectsLine ({ glyphs.getTopLeft(), glyphs.getBottomRight() })
                          || path.intersectsLine ({ glyphs.getTopRight(), glyphs.getBottomLeft() })
                          || glyphs.contains (needle.getEnd()))
                << "needle at " << reduction << " dB covers " << tick;
        }
    }
}

TEST (MainPanelFormat, DecimalsNeverShowNegativeZeroAndDivisionNames)
{
    struct Case
    {
        float x;
        int decimals;
        const char* text;
    };
    // Plain rounding would turn -0.04 into "-0.0"; the sign has to go when no digit other than
    // zero is left. Where digits remain it stays: -3.26 gives "-3.3".
    for (auto c : { Case { -0.04f, 1, "0.0" }, Case { 0.04f, 1, "0.0" }, Case { -0.4f, 0, "0" }, Case { 61.0f, 0, "61" },
                    Case { -0.004f, 2, "0.00" }, Case { 2.5f, 2, "2.50" }, Case { -3.26f, 1, "-3.3" }, Case { -12.0f, 1, "-12.0" } })
        EXPECT_EQ (MainPanel::formatDecimals (c.x, c.decimals), c.text) << c.x << " " << c.decimals;

    struct Division
    {
        float x;
        const char* text;
    };
    // The value is a choice index held as a float and is rounded to the nearest one, so 2.6 reads
    // as 3, "1/8". The last valid index is 7; beyond either end the text is empty rather than the
    // nearest name.
    for (auto c : { Division { 3.0f, "1/8" }, Division { 0.0f, "1/4" }, Division { 7.0f, "1/16D" }, Division { 2.6f, "1/8" },
                    Division { 8.0f, "" }, Division { -1.0f, "" } })
        EXPECT_EQ (MainPanel::formatDelayDivision (c.x), c.text) << c.x;
}

TEST_F (Editor, KnobsShowTheirFormattedValues)
{
    // The panel is built before the values change, and no tick runs before the texts are read. The
    // knobs have to follow the parameters on their own.
    MainPanel panel (processor);
    setPlain (processor, "dlyTime", 3.0f);
    setPlain (processor, "revDecay", 2.3f);
    setPlain (processor, "comp", 61.0f);
    EXPECT_EQ (panel.findKnob ("dlyTime")->getValueText(), "1/8");
    EXPECT_EQ (panel.findKnob ("revDecay")->getValueText(), "2.30 s");
    EXPECT_EQ (panel.findKnob ("comp")->getValueText(), "61 %");
}

TEST_F (Editor, DimmingFollowsTheSwitches)
{
    MainPanel panel (processor);
    // JUCE stores a component's alpha in 8 bits, so 0.35 comes back as 89 / 255 = 0.349. That is
    // why the checks below allow 0.005.
    const auto alpha = [&] (const char* id) { return child (panel, id).getAlpha(); };

    // EQ off dims its group and the band switches; back on, each band follows its own switch.
    setPlain (processor, "mudOn", 0.0f);
    EXPECT_NEAR (alpha ("mud"), 0.35f, 0.005f);
    EXPECT_NEAR (alpha ("body"), 1.0f, 0.005f);
    // Three levels of alpha are used: 0.35 for the controls of a module that is off, 0.5 for its
    // inner switches and 1.0 for the module's own switch, which is the way to turn it on again.
    setPlain (processor, "eqOn", 0.0f);
    EXPECT_FALSE (panel.getFlags().eq);
    for (auto* id : { "eqConsole", "eqDisplay", "body", "mud", "presence", "air" })
        EXPECT_NEAR (alpha (id), 0.35f, 0.005f) << id;
    for (auto* id : { "bodyOn", "mudOn", "presenceOn", "airOn" })
        EXPECT_NEAR (alpha (id), 0.5f, 0.005f) << id;
    EXPECT_NEAR (alpha ("eqOn"), 1.0f, 0.005f);
    // mudOn is still 0 from the start of the test. Turning the module on must bring back the state
    // of each band and not brighten the whole group.
    setPlain (processor, "eqOn", 1.0f);
    EXPECT_NEAR (alpha ("body"), 1.0f, 0.005f);
    EXPECT_NEAR (alpha ("mud"), 0.35f, 0.005f);
    EXPECT_NEAR (alpha ("mudOn"), 1.0f, 0.005f);

    // COLOR on with SATURATION off dims DRIVE and TONE only.
    setPlain (processor, "satOn", 0.0f);
    // Saturation has a flag of its own inside the COLOR module, so the module's flag stays on
    // while the two saturation knobs dim.
    EXPECT_TRUE (panel.getFlags().color);
    EXPECT_FALSE (panel.getFlags().saturation);
    EXPECT_NEAR (alpha ("drive"), 0.35f, 0.005f);
    EXPECT_NEAR (alpha ("tone"), 0.35f, 0.005f);
    for (auto* id : { "deess", "chorus", "shortVerb", "satOn" })
        EXPECT_NEAR (alpha (id), 1.0f, 0.005f) << id;
    // Now the module itself goes off: the other COLOR controls dim as well, and the saturation
    // switch falls to the level for inner switches.
    setPlain (processor, "colorOn", 0.0f);
    EXPECT_NEAR (alpha ("deess"), 0.35f, 0.005f);
    EXPECT_NEAR (alpha ("satOn"), 0.5f, 0.005f);

    // COMP off.
    setPlain (processor, "compOn", 0.0f);
    EXPECT_FALSE (panel.getFlags().comp);
    EXPECT_NEAR (alpha ("comp"), 0.35f, 0.005f);
    EXPECT_NEAR (alpha ("grMeter"), 0.35f, 0.005f);
    EXPECT_NEAR (alpha ("compOn"), 1.0f, 0.005f);

    // Reverb and delay groups are independent.
    setPlain (processor, "revOn", 0.0f);
    EXPECT_FALSE (panel.getFlags().reverb);
    EXPECT_TRUE (panel.getFlags().delay);
    for (auto* id : { "revReturn", "revPreDelay", "revDecay", "revType", "revWidth", "revSync" })
        EXPECT_NEAR (alpha (id), 0.35f, 0.005f) << id;
    for (auto* id : { "dlyReturn", "dlyTime", "dlyFeedback", "dlyPingPong", "dlyLofi" })
        EXPECT_NEAR (alpha (id), 1.0f, 0.005f) << id;
}

TEST_F (Editor, LoadingAPresetThatSwitchesModulesOffDimsWithoutAClick)
{
    auto& presets = processor.getPresetManager();
    setPlain (processor, "compOn", 0.0f);
    setPlain (processor, "dlyOn", 0.0f);
    // Saves the current parameter values, so the stored preset has COMP and DELAY off and the
    // other modules as they were.
    ASSERT_TRUE (presets.savePreset ("Dry Comp Off"));
    // Loaded before the panel is built so that the panel starts with COMP on. The change checked
    // below can then come from nothing but the second load.
    presets.loadPreset ("Brackwell");

    MainPanel panel (processor);
    ASSERT_TRUE (panel.getFlags().comp);
    presets.loadPreset ("Dry Comp Off");
    EXPECT_FALSE (panel.getFlags().comp);
    EXPECT_FALSE (panel.getFlags().delay);
    EXPECT_TRUE (panel.getFlags().reverb);
    EXPECT_NEAR (child (panel, "comp").getAlpha(), 0.35f, 0.005f);
    EXPECT_NEAR (child (panel, "dlyFeedback").getAlpha(), 0.35f, 0.005f);
    presets.loadPreset ("Init");
    EXPECT_TRUE (panel.getFlags().comp);
    EXPECT_NEAR (child (panel, "comp").getAlpha(), 1.0f, 0.005f);
}

TEST_F (Editor, TickSmoothsGainReductionFeedsMetersAndShowsTheName)
{
    MainPanel panel (processor);
    auto& meters = processor.getRunner().getMeters();
    // One round of the meter: store a reading as the audio side would, tick, and return the
    // smoothed value. The tick must also leave 0 in the reading, so that the next one sees just
    // what has arrived since.
    const auto run = [&] (float reading) {
        meters.gainReduction.store (reading);
        panel.tick();
        EXPECT_EQ (meters.gainReduction.load(), 0.0f);
        return panel.getGrMeter().value;
    };

    // Rising readings move 60 % of the way: 0.6 * 10 = 6. Falling ones keep 88 % of the old value
    // per tick: 6 * 0.88 = 5.28, then 5.28 * 0.88 = 4.6464.
    EXPECT_NEAR (run (10.0f), 6.0f, 1e-5f);
    EXPECT_NEAR (run (0.0f), 5.28f, 1e-5f);
    EXPECT_NEAR (run (0.0f), 4.6464f, 1e-5f);

    // Starts again from zero to follow a steady reading: 6, then 6 + 0.6 * 4 = 8.4, then 8.4 + 0.6
    // * 1.6 = 9.36. It nears 10 without passing it.
    panel.getGrMeter().value = 0.0f;
    EXPECT_NEAR (run (10.0f), 6.0f, 1e-5f);
    EXPECT_NEAR (run (10.0f), 8.4f, 1e-5f);
    EXPECT_NEAR (run (10.0f), 9.36f, 1e-5f);

    // A full-scale input beside a silent output shows that the two meters are not mixed up. The
    // input peak is consumed by the tick like the gain reduction.
    meters.inputPeak.store (1.0f);
    meters.outputPeak.store (0.0f);
    panel.tick();
    EXPECT_GT (panel.getInputMeter().getLevel(), 0.9f);
    EXPECT_EQ (panel.getOutputMeter().getLevel(), 0.0f);
    EXPECT_EQ (meters.inputPeak.load(), 0.0f);

    processor.getPresetManager().loadPreset ("Radio Ready");
    panel.tick();
    EXPECT_EQ (panel.getPresetNameButton().getButtonText(), "RADIO READY");
}

TEST_F (Editor, AdvancedToggleCoversTheCardsAndAnimatesOnlyWhileShown)
{
    MainPanel panel (processor);
    // getComponentAt() finds nothing in a component without size or one that is not visible, and
    // no editor does this setup here.
    panel.setBounds (0, 0, 1200, 640);
    panel.setVisible (true);
    auto& advanced = panel.getAdvancedPanel();
    auto& toggle = panel.getAdvancedToggle();
    ASSERT_GT (advanced.getNumCards(), 0);
    auto& card = advanced.getCard (0);

    EXPECT_FALSE (advanced.isVisible());
    EXPECT_FALSE (toggle.getToggleState());
    // The phase of the card's animation is the evidence for the whole test: it may move when the
    // page is shown, the card's module is on and audio is arriving, and each condition is added in
    // turn.
    const auto phase = card.getRatePhase();
    panel.tick();
    EXPECT_EQ (card.getRatePhase(), phase);
    auto* underComp = panel.getComponentAt (120, 180);
    // getComponentAt() returns the deepest component at the point, which may be a part inside the
    // knob, so both the knob and its descendants are accepted.
    EXPECT_TRUE (underComp == &child (panel, "comp") || child (panel, "comp").isParentOf (underComp));

    toggle.setToggleState (true, juce::sendNotificationSync); // what a click does
    EXPECT_TRUE (advanced.isVisible());
    // Switched on explicitly, so that a module that is off cannot be the reason for a still
    // animation in the next check.
    setPlain (processor, card.getOnParameterId(), 1.0f);
    panel.tick();
    EXPECT_EQ (card.getRatePhase(), phase); // no audio arrives
    // A non-zero input peak is what tells the panel that audio is running. The tick consumes it,
    // so it has to be stored again for a further tick with audio.
    processor.getRunner().getMeters().inputPeak.store (0.5f);
    panel.tick();
    EXPECT_TRUE (panel.isAudioRunning());
    EXPECT_NE (card.getRatePhase(), phase);

    const auto isUnderPage = [&] (int x, int y) {
        auto* c = panel.getComponentAt (x, y);
        return c == &advanced || advanced.isParentOf (c);
    };
    // One point in each of the four cards of the main page. The advanced page must take the mouse
    // over all of them, or hidden knobs could be turned through it.
    for (auto pt : { juce::Point<int> (120, 180), juce::Point<int> (460, 300), juce::Point<int> (800, 420), juce::Point<int> (1140, 150) })
        EXPECT_TRUE (isUnderPage (pt.x, pt.y)) << pt.toString();
    // The header and the bottom bar stay in reach while the page is open; otherwise the toggle
    // that closes it could not be clicked.
    EXPECT_EQ (panel.getComponentAt (600, 45), &panel.getPresetNameButton());
    EXPECT_EQ (panel.getComponentAt (300, 580), &toggle);
    EXPECT_FALSE (isUnderPage (100, 580));

    toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (advanced.isVisible());
}

TEST_F (Editor, OpenFxHookOpensOnTheAdvancedPageWhenNotEmpty)
{
    struct Case
    {
        const char* value;
        bool opens;
    };
    for (auto c : { Case { "1", true }, Case { "no", true }, Case { "", false } })
    {
        // Must exist before the editor is built, since the editor looks at the variable when it
        // opens. Being declared first, it is also destroyed last.
        ScopedEnv env ("CORVANE_OPEN_FX", c.value);
        CorvaneEditor editor (processor);
        auto& panel = editor.getMainPanel();
        EXPECT_EQ (panel.getAdvancedPanel().isVisible(), c.opens) << c.value;
        EXPECT_EQ (panel.getAdvancedToggle().getToggleState(), c.opens) << c.value;
    }
    // The variable is gone by now. This also shows that the page opened in the earlier rounds was
    // not remembered by the shared processor.
    CorvaneEditor editor (processor);
    EXPECT_FALSE (editor.getMainPanel().getAdvancedPanel().isVisible());
}

TEST_F (Editor, ArrowsStepAndWrapThroughTheBar)
{
    MainPanel panel (processor);
    auto& presets = processor.getPresetManager();
    const auto names = presets.getAllPresetNames();
    ASSERT_EQ (presets.getCurrentPresetName(), names[0]);

    // The first preset is current, so one step back has to wrap to the last, and the step forward
    // after it has to wrap to the first again.
    click (panel, "previousPreset");
    EXPECT_EQ (presets.getCurrentPresetName(), names[names.size() - 1]);
    click (panel, "nextPreset");
    EXPECT_EQ (presets.getCurrentPresetName(), names[0]);
    click (panel, "nextPreset");
    EXPECT_EQ (presets.getCurrentPresetName(), names[1]);
    panel.tick();
    EXPECT_EQ (panel.getPresetNameButton().getButtonText(), names[1].toUpperCase());

    // A current name that is not in the list, as after its file was removed, has no position to
    // step from; the next arrow then starts at the first preset.
    presets.setCurrentPresetName ("Gone Missing");
    click (panel, "nextPreset");
    EXPECT_EQ (presets.getCurrentPresetName(), names[0]);
}

TEST_F (Editor, PresetListHasBankHeadingsATickFiltersAsOneTypesAndFitsTheWindow)
{
    auto& presets = processor.getPresetManager();
    // Two user presets with a purpose: "Style Notes" matches the filter text used below and "My
    // Take" does not, so the USER heading must survive that filter with one entry.
    ASSERT_TRUE (presets.savePreset ("My Take"));
    ASSERT_TRUE (presets.savePreset ("Style Notes"));
    presets.loadPreset ("Quillon Style");
    MainPanel panel (processor);
    panel.setBounds (0, 0, 1200, 640);

    // Reduces the rows to three things to compare: the headings in order, the rows marked as
    // current, and the number of presets without the headings.
    const auto describe = [] (const PresetBrowser& browser) {
        juce::StringArray headings, ticked;
        int items = 0;
        for (const auto& row : browser.getRows())
        {
            if (row.heading)
                headings.add (row.text);
            else
                ++items;
            if (row.current)
                ticked.add (row.text);
        }
        return std::make_tuple (headings.joinIntoString ("|"), ticked.joinIntoString ("|"), items);
    };

    auto browser = panel.createPresetBrowser();
    const auto [headings, ticked, items] = describe (*browser);
    EXPECT_EQ (headings, "FACTORY|ARTIST STYLES|BACKS & ADLIBS|USER");
    EXPECT_EQ (ticked, "Quillon Style");
    EXPECT_EQ (items, presets.getAllPresetNames().size());
    // The list's row numbers count headings as well, so the selected row can index getRows()
    // directly.
    EXPECT_EQ (browser->getRows()[(size_t) browser->getList().getSelectedRow()].text, "Quillon Style");

    // It fits the window: the list scrolls instead.
    EXPECT_LE (browser->getHeight(), 640 - 100);
    // The browser is in no window here, so its layout is run by hand before the height of the list
    // is read. The rows together must need more than that height, or the limit above would prove
    // nothing about scrolling.
    browser->resized();
    EXPECT_GT ((int) browser->getRows().size() * PresetBrowser::rowHeight, browser->getList().getHeight());

    // Typing filters by name, letter case ignored, keeping each match's heading; Return takes
    // the first match.
    browser->setFilter ("style");
    const auto [styleHeadings, styleTicked, styleItems] = describe (*browser);
    EXPECT_EQ (styleHeadings, "ARTIST STYLES|USER");
    EXPECT_EQ (styleTicked, "Quillon Style");
    // One match is the user's "Style Notes" and the other eight are artist styles. A new factory
    // preset with "style" in its name changes this count.
    EXPECT_EQ (styleItems, 9);
    browser->setFilter ("TAKE");
    EXPECT_EQ (std::get<0> (describe (*browser)), "USER");
    EXPECT_TRUE (browser->getFilterField().onReturnKey != nullptr);
    // Calls the field's Return handler directly, without keyboard focus. With a single match left,
    // the first match is "My Take".
    browser->getFilterField().onReturnKey();
    EXPECT_EQ (presets.getCurrentPresetName(), "My Take");
    // With no match the list loses its headings too, and Return must leave the current preset
    // alone.
    browser->setFilter ("nothing like it");
    EXPECT_TRUE (browser->getRows().empty());
    browser->getFilterField().onReturnKey();
    EXPECT_EQ (presets.getCurrentPresetName(), "My Take");

    // A click on a heading picks nothing; on a name, that preset.
    browser->setFilter ({});
    // Rows count from 0 and the unfiltered list starts with the FACTORY heading, so row 1 is the
    // first preset.
    browser->choose (0);
    EXPECT_EQ (presets.getCurrentPresetName(), "My Take");
    browser->choose (1);
    EXPECT_EQ (presets.getCurrentPresetName(), "Brackwell");

}

TEST_F (Editor, OptionsInitSaveAndOpenFolder)
{
    MainPanel panel (processor);
    auto& presets = processor.getPresetManager();
    // Moved away from its default so that the Init item has something to reset.
    setPlain (processor, "drive", 99.0f);

    juce::StringArray itemTexts;
    const auto menu = panel.createOptionsMenu();
    // Separators and the Size entry come out with ID 0. The iterator does not go into submenus by
    // default, so the sizes themselves are not listed.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        itemTexts.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
    // The three escaped bytes are the UTF-8 form of the ellipsis character. juce::String takes a
    // plain char pointer as ASCII, so the text goes through CharPointer_UTF8.
    EXPECT_EQ (itemTexts.joinIntoString ("|"), juce::String (juce::CharPointer_UTF8 (
                                                   "4 Undo|5 Redo|0 |6 Copy A to B|7 Copy B to A|0 |1 Init (reset all)|2 Import preset...|3 Open presets folder|"
                                                   "8 Rename\xe2\x80\xa6|9 Delete\xe2\x80\xa6|0 |0 Size")));

    // The callback takes the ID of the chosen item, the same numbers as in the list above. 0 means
    // the menu was dismissed.
    auto options = panel.makeOptionsMenuCallback();
    options (1);
    panel.tick();
    EXPECT_EQ (panel.getPresetNameButton().getButtonText(), "INIT");
    // Not the factory name the dialog would refuse.
    EXPECT_EQ (panel.getSaveDialogInitialName(), "Init 2");
    const auto* drive = processor.getValueTreeState().getParameter ("drive");
    EXPECT_FLOAT_EQ (drive->getValue(), drive->getDefaultValue());

    // Save through the dialog's callback: 1 saves the editor's text, 0 cancels.
    juce::TextEditor nameEditor;
    nameEditor.setText ("Late Night");
    // The cancel case goes first, while no file of that name exists. In the other order the check
    // for a missing file could not work.
    panel.makeSaveDialogCallback (&nameEditor) (0);
    EXPECT_FALSE (presetsFolder().getChildFile ("Late Night.cvp").exists());
    panel.makeSaveDialogCallback (&nameEditor) (1);
    EXPECT_TRUE (presetsFolder().getChildFile ("Late Night.cvp").existsAsFile());
    EXPECT_EQ (presets.getCurrentPresetName(), "Late Night");

    juce::Array<juce::File> opened;
    // Replaces the step that opens the desktop's file manager, so the test can see which folder
    // was asked for without opening a window.
    panel.openFolder = [&] (const juce::File& f) {
        opened.add (f);
        return true;
    };
    // Removed on purpose: the menu item has to create the folder before it hands it over.
    presetsFolder().deleteRecursively();
    options (3);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], presetsFolder());
    EXPECT_TRUE (presetsFolder().isDirectory());
    options (0);
    EXPECT_EQ (opened.size(), 1);
    EXPECT_FALSE (MainPanel::openFolderWithDesktop (juce::File()));
}

TEST_F (Editor, ImportTakesFilesOnly)
{
    MainPanel panel (processor);
    auto& presets = processor.getPresetManager();
    setPlain (processor, "drive", 12.0f);
    // Saving and then moving the file out of the folder is a simple way to get a valid preset file
    // that the manager no longer lists.
    ASSERT_TRUE (presets.savePreset ("Outside"));
    auto outsideDir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-import-test");
    outsideDir.createDirectory();
    auto source = outsideDir.getChildFile ("Outside.cvp");
    ASSERT_TRUE (presetsFolder().getChildFile ("Outside.cvp").moveFileTo (source));
    // Changes both the name and the drive value, so a successful import can be told from one that
    // did nothing.
    presets.loadPreset ("Init");

    // An empty File is what a cancelled file chooser returns. Neither that nor a directory may
    // change the current preset; a real file is put into the folder and loaded as well.
    auto import = panel.makeImportHandler();
    import (juce::File());
    import (outsideDir);
    EXPECT_EQ (presets.getCurrentPresetName(), "Init");
    import (source);
    EXPECT_TRUE (presetsFolder().getChildFile ("Outside.cvp").existsAsFile());
    EXPECT_EQ (presets.getCurrentPresetName(), "Outside");
    EXPECT_NEAR (plain (processor, "drive"), 12.0f, 0.01f);
    outsideDir.deleteRecursively();
}

TEST_F (Editor, CallbacksDoNothingOnceThePanelIsGone)
{
    auto& presets = processor.getPresetManager();
    ASSERT_TRUE (presets.savePreset ("Kept"));
    presets.loadPreset ("Brackwell");
    const auto source = presetsFolder().getChildFile ("Kept.cvp");

    auto panel = std::make_unique<MainPanel> (processor);
    juce::TextEditor nameEditor;
    nameEditor.setText ("Never Written");
    // The browser and the callbacks are made while the panel lives and used after it is destroyed,
    // as happens when the editor closes with a menu or dialog still open. They have to notice that
    // the panel is gone instead of reaching into it.
    auto presetList = panel->createPresetBrowser();
    auto options = panel->makeOptionsMenuCallback();
    auto save = panel->makeSaveDialogCallback (&nameEditor);
    auto import = panel->makeImportHandler();
    bool opened = false;
    panel->openFolder = [&] (const juce::File&) { return opened = true; };
    panel.reset();

    presetList->choose (1);
    // Would load "Init" if it still acted; the item after it would open the folder. The current
    // name and the flag show that neither happened.
    options (1);
    options (3);
    save (1);
    import (source);
    EXPECT_EQ (presets.getCurrentPresetName(), "Brackwell");
    EXPECT_FALSE (opened);
    EXPECT_FALSE (presetsFolder().getChildFile ("Never Written.cvp").exists());

    // And a save dialog whose editor is already gone saves nothing either.
    MainPanel alive (processor);
    // The opposite case: the panel is alive, but the text field that held the name is gone, so
    // there is nothing to read a name from.
    auto editor = std::make_unique<juce::TextEditor>();
    editor->setText ("Orphan");
    auto orphan = alive.makeSaveDialogCallback (editor.get());
    editor.reset();
    orphan (1);
    EXPECT_FALSE (presetsFolder().getChildFile ("Orphan.cvp").exists());
}

TEST_F (Editor, OpeningAndClosingManyTimesKeepsTheProcessorState)
{
    processor.getPresetManager().loadPreset ("Dreamy Space");
    setPlain (processor, "drive", 33.0f);
    // Taken after the change to drive, so the comparison covers a state that differs from the
    // loaded preset.
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    for (int i = 0; i < 8; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (dynamic_cast<CorvaneEditor*> (editor.get()), nullptr);
        auto& panel = dynamic_cast<CorvaneEditor&> (*editor).getMainPanel();
        // Odd rounds close the editor with the advanced page open. The even round that follows
        // must start on the main page again.
        if (i % 2 == 1)
            panel.getAdvancedToggle().setToggleState (true, juce::sendNotificationSync);
        panel.tick();
        EXPECT_EQ (panel.getPresetNameButton().getButtonText(), "DREAMY SPACE*"); // drive differs
        EXPECT_FALSE (panel.getAdvancedPanel().isVisible() && i % 2 == 0);
    }

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    // Compared byte by byte. The state also carries the editor's size, so opening and closing at
    // an unchanged size must leave that as it was too.
    EXPECT_EQ (before, after);
    EXPECT_NEAR (plain (processor, "drive"), 33.0f, 0.01f);
}

TEST_F (Editor, RendersHeadlessAtEverySize)
{
    CorvaneEditor editor (processor);
    for (int width : { 1200, 900, 1800, 2400 })
    {
        // The integer height comes out exact for these widths: 900 gives 480, 1800 gives 960 and
        // 2400 gives 1280. The aspect ratio therefore asks for no correction.
        editor.setBoundsConstrained ({ 0, 0, width, width * 640 / 1200 });
        auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getWidth(), editor.getWidth());
        EXPECT_EQ (image.getHeight(), editor.getHeight());

        // Optional picture for a look at the page: CORVANE_EDITOR_PNG names the file.
        const auto* target = std::getenv ("CORVANE_EDITOR_PNG");
        if (width == 1200 && target != nullptr && *target != 0)
        {
            const juce::File out (juce::String::fromUTF8 (target));
            // juce::FileOutputStream appends to an existing file, so an old picture has to be
            // deleted first or the new one would land behind it.
            out.deleteFile();
            juce::FileOutputStream stream (out);
            EXPECT_TRUE (stream.openedOk());
            juce::PNGImageFormat().writeImageToStream (image, stream);

            editor.getMainPanel().getAdvancedToggle().setToggleState (true, juce::sendNotificationSync);
            const auto advanced = out.getSiblingFile (out.getFileNameWithoutExtension() + "-advanced.png");
            advanced.deleteFile();
            juce::FileOutputStream advancedStream (advanced);
            juce::PNGImageFormat().writeImageToStream (editor.createComponentSnapshot (editor.getLocalBounds()), advancedStream);
            // Back to the main page, because the same editor goes on to the remaining widths.
            editor.getMainPanel().getAdvancedToggle().setToggleState (false, juce::sendNotificationSync);
        }
    }
}

namespace juce
{
// The framework's own step of its message loop on Linux; modal loops are off in this build.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Handles what is waiting and returns as soon as the queue is empty. A dialog's closing is
// finished by messages, so its effects are visible only after this. The limit of 200 ends the loop
// if messages keep producing new ones.
void pumpMessages()
{
    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace

// Needs a display for the dialog's window; skipped when there is none. `make test` runs it
// again under a virtual X server, where a missing display fails it.
TEST_F (Editor, SaveDialogKeysAndClosingWhileItIsOpen)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        if (std::getenv ("CORVANE_TEST_REQUIRE_DISPLAY") != nullptr)
            FAIL() << "no display";
        GTEST_SKIP() << "no display";
    }

    auto& presets = processor.getPresetManager();
    // Opens the save dialog as the button does, checks the suggested name and its selection, waits
    // for the keyboard focus and then enters the given name. It returns null if no dialog became
    // modal, so callers test the result before they press keys.
    const auto openDialog = [&] (MainPanel& panel, const char* name) -> juce::AlertWindow* {
        panel.getSaveButton().onClick();
        auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        EXPECT_NE (dialog, nullptr);
        if (dialog != nullptr)
        {
            // Typing straight away replaces the suggested name.
            auto* field = dialog->getTextEditor ("text");
            EXPECT_EQ (field->getText(), panel.getSaveDialogInitialName());
            EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, field->getTotalNumChars()));
            // On a real display the window takes the keyboard when the server says so, which
            // on a loaded machine may take seconds.
            const auto deadline = juce::Time::getMillisecondCounter() + 20000;
            while (juce::Component::getCurrentlyFocusedComponent() != field && juce::Time::getMillisecondCounter() < deadline)
            {
                // Focus arrives as a message from the display server, so messages must be handled
                // while waiting; sleeping alone would run into the deadline.
                juce::dispatchNextMessageOnSystemQueue (true);
                juce::Thread::sleep (20);
            }
            EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), field);
            field->setText (name);
        }
        return dialog;
    };

    {
        MainPanel panel (processor);
        // The cast is needed because AlertWindow makes its keyPressed() override protected, while
        // it is public in Component. The call still reaches the override.
        if (auto* dialog = openDialog (panel, "Escaped"))
            static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpMessages();
        EXPECT_FALSE (presetsFolder().getChildFile ("Escaped.cvp").exists());

        if (auto* dialog = openDialog (panel, "Returned"))
            static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();
        EXPECT_TRUE (presetsFolder().getChildFile ("Returned.cvp").existsAsFile());
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }

    {
        // A refused entry keeps the dialog, what was typed and the reason.
        MainPanel panel (processor);
        // The name of a factory preset, which the save must refuse.
        auto* dialog = openDialog (panel, "Radio Ready");
        ASSERT_NE (dialog, nullptr);

        // A keyboard lost just after opening (a window manager acting late on the window closed
        // before) comes back to the field by itself.
        juce::Component::unfocusAllComponents();
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (juce::Component::getCurrentlyFocusedComponent() == nullptr && juce::Time::getMillisecondCounter() < deadline)
        {
            juce::dispatchNextMessageOnSystemQueue (true);
            juce::Thread::sleep (20);
        }
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), dialog->getTextEditor ("text"));
        static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();
        // An ASSERT on the very same window: a new dialog in its place would have lost the typed
        // text, and the lines below go on using this pointer.
        ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), dialog);
        EXPECT_EQ (dialog->getTextEditor ("text")->getText(), "Radio Ready");
        EXPECT_TRUE (dialog->getDescription().contains ("is the name of a factory preset")) << dialog->getDescription();
        static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpMessages();

        // So does a value that is none; a decimal comma is accepted.
        auto& knob = *panel.findKnob ("body");
        knob.showValueEntry();
        auto* entry = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (entry, nullptr);
        // The title is the caption shown on the knob, "LOW", and not the parameter ID "body".
        EXPECT_EQ (entry->getName(), "LOW");
        entry->getTextEditor ("text")->setText ("abc");
        static_cast<juce::Component*> (entry)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();
        ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), entry);
        EXPECT_TRUE (entry->getDescription().contains ("not a value")) << entry->getDescription();
        // Typed into the same window that refused "abc", so this also shows that a refusal does
        // not block a later valid entry.
        entry->getTextEditor ("text")->setText ("-3,5");
        static_cast<juce::Component*> (entry)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_FLOAT_EQ (plain (processor, "body"), -3.5f);
    }

    // Destroys the panel while its dialog is open. The dialog has to go with it and save nothing,
    // so the current preset is still the one saved with Return in the first part.
    auto panel = std::make_unique<MainPanel> (processor);
    openDialog (*panel, "Doomed");
    panel.reset();
    pumpMessages();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_FALSE (presetsFolder().getChildFile ("Doomed.cvp").exists());
    EXPECT_EQ (presets.getCurrentPresetName(), "Returned");
}

// The page background is cached: it must still follow the module flags and the editor's scale.
TEST_F (Editor, CachedBackgroundFollowsFlagsAndScale)
{
    CorvaneEditor editor (processor);
    auto& panel = editor.getMainPanel();

    // The reference picture: painted straight from the drawing function with the panel's current
    // flags, past any cache.
    auto drawnDirectly = [&] (int width) {
        juce::Image image (juce::Image::ARGB, width, width * 640 / 1200, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) width / 1200.0f));
        paintMainPanelBackground (g, panel.getFlags());
        return image;
    };
    // The same scale and image size as the reference, but through the panel's paint(), where the
    // cache is used.
    auto drawnByPanel = [&] (int width) {
        juce::Image image (juce::Image::ARGB, width, width * 640 / 1200, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) width / 1200.0f));
        panel.paint (g);
        return image;
    };
    // Returns the largest difference in a colour channel, looking at every third pixel in both
    // directions to save time. Alpha is not compared.
    auto largestDifference = [] (const juce::Image& a, const juce::Image& b) {
        int worst = 0;
        for (int y = 0; y < a.getHeight(); y += 3)
            for (int x = 0; x < a.getWidth(); x += 3)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                worst = juce::jmax (worst, std::abs ((int) p.getRed() - (int) q.getRed()), std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                    std::abs ((int) p.getBlue() - (int) q.getBlue()));
            }
        return worst;
    };

    // Two steps out of 255 allow for rounding. This first paint also fills the cache with the
    // modules on, so the next comparisons fail if an old picture is reused.
    EXPECT_LE (largestDifference (drawnByPanel (1200), drawnDirectly (1200)), 2);

    setPlain (processor, "compOn", 0.0f);
    setPlain (processor, "revOn", 0.0f);
    panel.refreshEnabledStates();
    ASSERT_FALSE (panel.getFlags().comp);
    EXPECT_LE (largestDifference (drawnByPanel (1200), drawnDirectly (1200)), 2);
    // A larger scale right after 1200 px: stretching the picture cached for that size would blur
    // edges and show up as a larger difference.
    EXPECT_LE (largestDifference (drawnByPanel (1800), drawnDirectly (1800)), 2);
}

// Every row can be reached in the editor: a control on the main page, a card's switch or knob on
// the advanced page, or it is one the editor keeps out of sight on purpose.
TEST_F (Editor, EveryRowHasAControlOrIsListedAsHidden)
{
    // The EQ bands' frequencies have no knob: they move by dragging the bands on the EQ display.
    const std::set<juce::String> hidden { "bodyFreq", "mudFreq", "presenceFreq", "airFreq" };

    MainPanel panel (processor);
    std::set<juce::String> shown;
    // A std::function, because a lambda needs a name it can call itself by. It visits hidden
    // components too, and counts those whose ID is a known parameter.
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        if (findParameterIndex (c.getComponentID()) >= 0)
            shown.insert (c.getComponentID());
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (panel);
    auto& advanced = panel.getAdvancedPanel();
    for (int i = 0; i < advanced.getNumCards(); ++i)
    {
        // The cards describe their controls in this record, so the parameter IDs are read from
        // there and do not depend on component IDs within a card. Cards without a switch or sync
        // leave that ID empty.
        const auto& info = advanced.getCard (i).getInfo();
        for (const auto& id : { info.onParameter, info.syncParameter })
            if (id.isNotEmpty())
                shown.insert (id);
        for (const auto& knob : info.knobs)
            shown.insert (knob.parameterId);
    }

    for (const auto& row : parameterTable())
    {
        // Together the two checks demand exactly one of the two: a control or an entry in the
        // hidden list. A new parameter with neither fails here, and so does an entry left behind
        // after its parameter got a control.
        EXPECT_NE (shown.count (row.id) + hidden.count (row.id), 0u) << row.id << " has no control and is not listed as hidden";
        EXPECT_FALSE (shown.count (row.id) > 0 && hidden.count (row.id) > 0) << row.id << " is listed as hidden but has a control";
    }
}

namespace
{
// Paints like the window does and notes the height of every glyph, in pixels.
class GlyphHeights : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphHeights (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        // The font height is in the page's units; the scale factor of the current transform turns
        // it into pixels. A height of 12 in a window at 75 % counts as 9.
        smallest = juce::jmin (smallest, getFont().getHeight() * getPhysicalPixelScaleFactor());
        ++glyphs;
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    // Starts far above any real height so that the first glyph replaces it. Without a glyph it
    // would stay there and pass a minimum check, which is why the test also looks at the count.
    float smallest = 1.0e9f;
    int glyphs = 0;
};
} // namespace

// At the smallest size and at 75 %, every caption, value and scale on both pages is still at
// least 9 pixels high, and at the default size text keeps its designed width.
TEST_F (Editor, EveryTextIsAtLeastNinePixelsHighAtTheSmallestSize)
{
    CorvaneEditor editor (processor);
    for (const auto page : { "main", "advanced" })
    {
        editor.getMainPanel().getAdvancedToggle().setToggleState (juce::String (page) == "advanced", juce::sendNotificationSync);
        for (int percent : { 75, 100 })
        {
            SCOPED_TRACE (juce::String (page) + " page at " + juce::String (percent) + " %");
            // Resizes the editor, so the image below has to be created after it to get the new
            // size.
            editor.setZoom (percent);
            juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
            GlyphHeights heights (image);
            {
                juce::Graphics g (heights);
                editor.paintEntireComponent (g, true);
            }
            // Proves that text really went through the counting renderer, since the height check
            // means nothing without glyphs.
            EXPECT_GT (heights.glyphs, 200);
            EXPECT_GE (heights.smallest, CorvaneEditor::minimumTextPixels - 0.01f);
        }
    }
    editor.setZoom (75);
    EXPECT_EQ (editor.getWidth(), CorvaneEditor::minimumWidth);
    EXPECT_EQ (editor.getHeight(), CorvaneEditor::minimumHeight);

    // Outside an editor's painting, fonts are as asked for.
    EXPECT_FLOAT_EQ (makeFont (7.0f, true).getHeight(), 7.0f * 1.22f);
    // The height just checked is 7 * 1.22 = 8.54, less than the nine pixels enforced while an
    // editor paints. That and the unchanged width show that the enlargement does not leak out of
    // the painting.
    EXPECT_FLOAT_EQ (makeFont (7.0f, true).getHorizontalScale(), 1.0f);
}

// The "..." menu's sizes act on the editor and are kept for the next one (and in the state).
TEST_F (Editor, SizeMenuZoomsTheWindowAndTheNextEditorOpensAtIt)
{
    // Writes the Size submenu as one string, with " *" behind a ticked entry and " off" behind a
    // disabled one, so that one comparison covers IDs, texts, tick and state.
    const auto sizeItems = [] (MainPanel& panel) {
        juce::StringArray items;
        const auto menu = panel.createOptionsMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "Size" && it.getItem().subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                    items.add (juce::String (sub.getItem().itemID) + " " + sub.getItem().text + (sub.getItem().isTicked ? " *" : "")
                               + (sub.getItem().isEnabled ? "" : " off"));
        return items.joinIntoString ("|");
    };

    {
        CorvaneEditor editor (processor);
        auto& panel = editor.getMainPanel();
        EXPECT_EQ (sizeItems (panel), "900 75 %|901 100 % *|902 125 %|903 150 %|904 200 %");

        struct Case
        {
            int item, w, h;
        };
        // The item IDs follow the menu order, and the size is the zoom times 1200 x 640: 125 %
        // gives 1500 x 800. The last case leaves 150 %, which the checks further down rely on.
        for (auto c : { Case { 904, 2400, 1280 }, Case { 900, 900, 480 }, Case { 902, 1500, 800 }, Case { 903, 1800, 960 } })
        {
            panel.makeOptionsMenuCallback() (c.item);
            EXPECT_EQ (editor.getWidth(), c.w);
            EXPECT_EQ (editor.getHeight(), c.h);
            // The processor must know the new size at once, not just when the editor closes,
            // because a host may ask for the state while the window is open.
            EXPECT_EQ (processor.getEditorSize().get(), juce::Point<int> (c.w, c.h));
        }
        EXPECT_EQ (sizeItems (panel), "900 75 %|901 100 %|902 125 %|903 150 % *|904 200 %");
    }

    CorvaneEditor reopened (processor);
    EXPECT_EQ (reopened.getWidth(), 1800);
    EXPECT_EQ (reopened.getHeight(), 960);
    // A second processor that shares nothing with the first, so the size can reach it through the
    // saved state alone.
    CorvaneProcessor other;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    other.setStateInformation (state.getData(), (int) state.getSize());
    CorvaneEditor restored (other);
    EXPECT_EQ (restored.getWidth(), 1800);

    // A panel outside an editor offers the sizes greyed; choosing one does nothing.
    MainPanel alone (processor);
    EXPECT_EQ (sizeItems (alone), "900 75 % off|901 100 % off|902 125 % off|903 150 % off|904 200 % off");
    alone.makeOptionsMenuCallback() (902);
    EXPECT_EQ (processor.getEditorSize().get(), juce::Point<int> (1800, 960));
}

// The alert's icon lies wholly inside its window, left of where the text starts.
TEST (AlertLook, IconInsideTheWindowAndClearOfTheText)
{
    // The window lays itself out on a display; `make test` runs this under a virtual X server.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        if (std::getenv ("CORVANE_TEST_REQUIRE_DISPLAY") != nullptr)
            FAIL() << "no display";
        GTEST_SKIP() << "no display";
    }
    // Declared before the window so that it outlives it; components do not own their look and
    // feel. It is detached again at the end of the test.
    TarnLookAndFeel lookAndFeel;
    juce::AlertWindow alert ("Preset not saved", "'Init' is the name of a factory preset. Choose another name.",
                             juce::MessageBoxIconType::WarningIcon);
    alert.setLookAndFeel (&lookAndFeel);
    alert.addButton ("OK", 1);
    alert.setSize (420, 160);
    juce::Image image (juce::Image::ARGB, alert.getWidth(), alert.getHeight(), true);
    {
        juce::Graphics g (image);
        alert.paintEntireComponent (g, false);
    }
    // Picks out warm colours. A grey or white pixel has equal channels, so with red above 150 its
    // green is above 140 too, and light text is not counted.
    const auto iconColoured = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 140; };
    int inside = 0, outside = 0;
    // Scans the top left corner, 80 x 90 px. The icon may lie from x = 12 to 71 and from y = 12
    // down; the margins and the strip from x = 72 on must hold none of its colour.
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 80; ++x)
            (x >= 12 && y >= 12 && x < 72 ? inside : outside) += iconColoured (image.getPixelAt (x, y)) ? 1 : 0;
    EXPECT_GT (inside, 50);
    EXPECT_EQ (outside, 0);
    alert.setLookAndFeel (nullptr);
}

// The standalone program has no DAW tempo: its own setting drives SYNC, is shown beside it on
// both pages, and is kept with the program's state. In a host it is not shown.
TEST_F (Editor, StandaloneTempoDrivesSyncAndTravelsInTheState)
{
    {
        MainPanel panel (processor);
        EXPECT_FALSE (panel.getTempoSlider().isVisible());
    }

    // JUCE reads this setting in the constructor of the next processor, so it surrounds the one
    // construction and is then put back. Otherwise processors built later would count as
    // standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    CorvaneProcessor standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    MainPanel panel (standalone);
    panel.setBounds (0, 0, 1200, 640);
    auto& tempo = panel.getTempoSlider();
    ASSERT_TRUE (tempo.isVisible());
    tempo.setValue (96.0, juce::sendNotificationSync);

    standalone.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    // The tempo is taken up while a block is processed, so one silent block has to run before
    // getTempo() can show it. No play head is set here, so the slider is the source.
    standalone.processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (standalone.getTempo(), 96.0);

    // Beside SYNC on the main page, clear of every other control; over the advanced page's header.
    for (auto* c : panel.getChildren())
    {
        // The advanced panel is left out because it covers the page by design. Hidden controls are
        // skipped as they cannot collide with anything.
        if (c != &tempo && c != &panel.getAdvancedPanel() && c->isVisible())
        {
            EXPECT_FALSE (c->getBounds().intersects (tempo.getBounds())) << c->getComponentID();
        }
    }
    EXPECT_TRUE (juce::Rectangle<int> (504, 270, 666, 40).contains (tempo.getBounds()));
    // Opening the page moves the slider from the header of the card at the lower right to the
    // strip at the top of the advanced page. It also has to lie in front of the page there to
    // receive the mouse.
    panel.getAdvancedToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (tempo.isVisible());
    panel.setVisible (true);
    auto* atTempo = panel.getComponentAt (tempo.getBounds().getCentre());
    EXPECT_TRUE (atTempo == &tempo || tempo.isParentOf (atTempo));
    EXPECT_TRUE (juce::Rectangle<int> (30, 74, 1140, 40).contains (tempo.getBounds()));

    juce::MemoryBlock state;
    standalone.getStateInformation (state);
    // Built after the wrapper type was put back, so this is not a standalone processor. The tempo
    // still travels with the state.
    CorvaneProcessor reopened;
    reopened.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_DOUBLE_EQ (reopened.getEditorSettings().tempo.load(), 96.0);
}
