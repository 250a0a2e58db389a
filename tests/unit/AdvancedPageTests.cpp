/*
 * Checks the page of effect cards: its layout, how controls and parameters follow each other, the
 * quick presets, the animation and the painted pictures. The fixture owns a processor and a panel
 * bound to its parameters; tests change a value through setValue or a control and read the other
 * side back. Where looks matter, a component is rendered into an image and its pixels are counted
 * or compared. Some tests put the panel on a local canvas and take it off again before that canvas
 * goes, since the fixture keeps the panel. One test reads the effect rack's own type list, so the
 * page is held to the rack's description.
 */
#include <gtest/gtest.h>

#include "engine/FxRack.h"
#include "engine/Parameters.h"
#include "plugin/CorvaneProcessor.h"
#include "ui/pages/AdvancedPanel.h"
#include "ui/pages/CorvaneEditor.h"
#include "ui/pages/MainPanel.h"
#include "ui/pages/FxCard.h"
#include "ui/widgets/TarnLookAndFeel.h"

#include "RenderHelpers.h"

#include <cstdlib>
#include <map>
#include <set>

using namespace corvane;

namespace
{
using test::countPixels;

juce::Image render (juce::Component& component) { return test::renderComponent (component); }
bool near (juce::Colour c, juce::uint32 argb, int tolerance = 8) { return test::isNearColour (c, argb, tolerance); }

// Deliberately coarse, so that antialiased edges still count. It cannot match the same pixel as
// pinkish below, as one needs red under 110 and the other red over 120.
bool cyanish (juce::Colour c) { return c.getGreen() > 120 && c.getBlue() > 120 && c.getRed() < 110; }
bool pinkish (juce::Colour c) { return c.getRed() > 120 && c.getGreen() < 100; }

// An exact comparison. An empty area counts as equal, so a caller that wants to detect a change
// has to pass one with some size.
bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Records what a component asks to repaint and lets the request travel on to its parent.
struct RepaintRecorder : juce::CachedComponentImage
{
    // Draws nothing, so a component with a recorder installed cannot be used for pictures.
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        wholeComponent = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        // Requests are kept one by one and not merged, so a test can also tell a single repaint
        // from a repeated one.
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}
    void clear()
    {
        areas.clear();
        wholeComponent = false;
    }

    std::vector<juce::Rectangle<int>> areas;
    bool wholeComponent = false;
};

// Shows in which order parameters were touched and whether each gesture that began has ended. One
// log can listen to many parameters, as the index tells them apart, but it has to be removed from
// them before it goes.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        if (starting)
        {
            ++begins;
            started.push_back (index);
        }
        else
        {
            ++ends;
        }
    }
    int begins = 0, ends = 0;
    std::vector<int> started;
};

struct AdvancedPageTest : ::testing::Test
{
    // The look and feel is set before the panel is built, so the controls find it from the start.
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        panel = std::make_unique<AdvancedPanel> (state());
        panel->setBounds (0, 0, 1140, 466);
    }
    // The panel goes first, while the look and feel its controls draw with still exists. The
    // default is then cleared, because lnf dies with the fixture and would leave a dangling
    // default behind.
    void TearDown() override
    {
        panel.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::AudioProcessorValueTreeState& state() { return processor.getValueTreeState(); }

    // Gives the value in the parameter's own units and not the stored 0 to 1. The ID has to exist,
    // as the pointer is used straight away.
    float valueOf (const juce::String& id)
    {
        auto* parameter = state().getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    // Goes the way a host or automation would, with listeners told, so the cards follow as they do
    // in use.
    void setValue (const juce::String& id, float value)
    {
        auto* parameter = state().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    FxCard& card (const char* title)
    {
        auto* found = panel->findCard (title);
        EXPECT_NE (found, nullptr) << title;
        return *found;
    }

    // A name that is not found is recorded as a failure and the first preset is returned, so that
    // the reference is valid. This needs a card with at least one preset.
    const CardInfo::QuickPreset& preset (FxCard& fxCard, const char* name)
    {
        for (auto& p : fxCard.getInfo().quickPresets)
            if (p.name == name)
                return p;
        ADD_FAILURE() << "no preset " << name;
        return fxCard.getInfo().quickPresets.front();
    }

    // A synced card holds both a rate and a division knob and shows one of them, so visibility and
    // not mere presence is what counts. The labels come in the order of the card's description.
    std::vector<juce::String> visibleKnobs (FxCard& fxCard)
    {
        std::vector<juce::String> labels;
        for (auto& k : fxCard.getInfo().knobs)
            if (fxCard.findKnob (k.parameterId)->isVisible())
                labels.push_back (k.label);
        return labels;
    }

    // Members are destroyed from the last to the first, so a panel that still exists goes before
    // the processor whose parameters it is bound to.
    TarnLookAndFeel lnf;
    CorvaneProcessor processor;
    std::unique_ptr<AdvancedPanel> panel;
};
} // namespace

TEST_F (AdvancedPageTest, CardAndGridLayout)
{
    // The page at its size on the canvas: 269 x 201 cards in four columns and two rows.
    const int xs[] = { 16, 295, 574, 853 };
    // Columns start 279 apart, a card of 269 and a gap of 10. The second row starts at 44 + 201 +
    // 10 = 255 and ends at 456, 10 above the page's bottom.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (AdvancedPanel::cardBounds (i, 8, 1140, 466), juce::Rectangle<int> (xs[i % 4], i < 4 ? 44 : 255, 269, 201)) << i;
    // The panel has to place its real cards by the same function, with its own card count.
    for (int i = 0; i < panel->getNumCards(); ++i)
        EXPECT_EQ (panel->getCard (i).getBounds(), AdvancedPanel::cardBounds (i, panel->getNumCards(), 1140, 466)) << i;

    // A card at the size of the page's eight.
    auto& flanger = card ("FLANGER");
    flanger.setSize (269, 201);
    // A margin of 8 runs round the card. The presets button ends at 189 + 72 = 261 = 269 - 8, and
    // the picture is 269 - 16 = 253 wide.
    EXPECT_EQ (flanger.getTitleToggle()->getBounds(), juce::Rectangle<int> (8, 8, 100, 24));
    EXPECT_EQ (flanger.getPresetsButton()->getBounds(), juce::Rectangle<int> (189, 8, 72, 24));
    EXPECT_EQ (flanger.getSyncToggle()->getBounds(), juce::Rectangle<int> (114, 8, 50, 24));
    EXPECT_EQ (flanger.getAnimatedArea(), juce::Rectangle<int> (8, 40, 253, 46));
    const char* row[] = { "fxFlangerRate", "fxFlangerDepth", "fxFlangerFeedback", "fxFlangerMix" };
    // Four knobs share the 253 inner pixels, 63 each with the fraction dropped. They start 6 below
    // the picture, at 40 + 46 + 6 = 92, and end at 193, which is 8 above the card's bottom.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (flanger.findKnob (row[i])->getBounds(), juce::Rectangle<int> (8 + 63 * i, 92, 63, 101)) << row[i];

    // Too small for any inner space: everything collapses to zero width, nothing fails.
    for (auto size : { juce::Point<int> (16, 201), juce::Point<int> (5, 5), juce::Point<int> (0, 0) })
    {
        // At a width of 16 the two margins use up the card. Rendering each size also shows that
        // painting copes with empty areas.
        flanger.setSize (size.x, size.y);
        EXPECT_EQ (flanger.getAnimatedArea().getWidth(), 0);
        EXPECT_EQ (flanger.getTitleToggle()->getWidth(), 0);
        EXPECT_EQ (flanger.findKnob ("fxFlangerMix")->getWidth(), 0);
        render (flanger);
    }
    // With no room for cards only margins and gaps are left: the fourth column starts at 16 + 3 *
    // 10 = 46 and the second row at 44 + 10 = 54, with a size of 0 and not a negative one.
    EXPECT_EQ (AdvancedPanel::cardBounds (7, 8, 40, 40), juce::Rectangle<int> (46, 54, 0, 0));
    panel->setSize (40, 40);
    render (*panel);
}

// However many cards the rack describes, each lies whole on the page below its header, and
// no two overlap.
TEST (AdvancedPage, EveryCardLiesOnThePageWhateverTheirCount)
{
    const juce::Rectangle<int> page (0, 0, 1140, 466);
    // The range goes well past the eight cards of the layout test, so a rack that grows or shrinks
    // is covered.
    for (int count = 1; count <= 14; ++count)
    {
        SCOPED_TRACE (count);
        std::vector<juce::Rectangle<int>> placed;
        for (int i = 0; i < count; ++i)
        {
            const auto bounds = AdvancedPanel::cardBounds (i, count, page.getWidth(), page.getHeight());
            // The top 40 pixels belong to the header.
            EXPECT_TRUE (page.withTrimmedTop (40).contains (bounds)) << i << ": " << bounds.toString();
            EXPECT_GT (bounds.getWidth(), 60) << i;
            EXPECT_GT (bounds.getHeight(), 150) << i;
            for (const auto& other : placed)
                EXPECT_FALSE (other.intersects (bounds)) << i;
            // Added after the comparison, so a card is checked against those before it and never
            // against itself. For 14 cards that makes 91 pairs.
            placed.push_back (bounds);
        }
    }
}

TEST_F (AdvancedPageTest, SyncSwapsRateForDivisionInPlace)
{
    auto& tremolo = card ("TREMOLO");
    EXPECT_EQ (visibleKnobs (tremolo), (std::vector<juce::String> { "RATE", "DEPTH", "SHAPE", "STEREO" }));
    // Taken while RATE is showing, to prove below that DIV takes exactly its place.
    const auto rateBounds = tremolo.findKnob ("fxTremRate")->getBounds();

    // The toggle follows its parameter, as on preset load or automation.
    setValue ("fxTremSync", 1.0f);
    EXPECT_TRUE (tremolo.getSyncToggle()->getToggleState());
    EXPECT_EQ (visibleKnobs (tremolo), (std::vector<juce::String> { "DIV", "DEPTH", "SHAPE", "STEREO" }));
    EXPECT_EQ (tremolo.findKnob ("fxTremDiv")->getBounds(), rateBounds);

    // Toggling the button (as a click does) writes the parameter back.
    tremolo.getSyncToggle()->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (valueOf ("fxTremSync"), 0.0f);
    EXPECT_EQ (visibleKnobs (tremolo), (std::vector<juce::String> { "RATE", "DEPTH", "SHAPE", "STEREO" }));
}

TEST_F (AdvancedPageTest, OffEffectsAreDimmedAndUtilityIsAlwaysLit)
{
    auto& flanger = card ("FLANGER");
    // The middle of the top edge, where the card's outline runs. Each call renders the card anew,
    // so it shows the state at that moment.
    const auto outlinePixel = [&] { return render (flanger).getPixelAt (flanger.getWidth() / 2, 0); };

    // The dimmed look below relies on the effect being off by default.
    ASSERT_EQ (valueOf ("fxFlangerOn"), 0.0f);
    // 0.45 * 255 = 114.75 has to be stored as a whole number, so the value read back can be off by
    // up to one step of 1/255.
    for (auto& k : flanger.getInfo().knobs)
        EXPECT_NEAR (flanger.findKnob (k.parameterId)->getAlpha(), 0.45f, 1.0f / 255.0f); // stored as 8 bits
    EXPECT_TRUE (near (outlinePixel(), palette::cardBorder, 3));

    setValue ("fxFlangerOn", 1.0f);
    EXPECT_FLOAT_EQ (flanger.findKnob ("fxFlangerMix")->getAlpha(), 1.0f);
    EXPECT_TRUE (cyanish (outlinePixel()));

    auto& utility = card ("UTILITY");
    // The utility card has no switch that could turn it off, which is why it has to look lit at
    // all times.
    EXPECT_EQ (utility.getTitleToggle(), nullptr);
    EXPECT_EQ (utility.getSyncToggle(), nullptr);
    for (auto& k : utility.getInfo().knobs)
        EXPECT_FLOAT_EQ (utility.findKnob (k.parameterId)->getAlpha(), 1.0f);
    const auto image = render (utility);
    EXPECT_TRUE (cyanish (image.getPixelAt (utility.getWidth() / 2, 0)));
    // With no title button, the card has to paint the title text itself.
    EXPECT_GT (countPixels (image, { 10, 8, 120, 24 }, [] (juce::Colour c) { return near (c, palette::secondaryText, 12); }), 10);
}

TEST_F (AdvancedPageTest, QuickPresetsSwitchOnSetInOrderAndSnap)
{
    auto& flanger = card ("FLANGER");
    // Sync starts on, so the 0 expected after the preset can come only from the preset's sync-off
    // step.
    setValue ("fxFlangerSync", 1.0f);

    GestureLog log;
    // The log is attached after the setting above, so it holds nothing but the preset's own
    // gestures.
    for (auto* parameter : processor.getParameters())
        parameter->addListener (&log);

    flanger.applyQuickPreset (preset (flanger, "Jet Sweep"));
    EXPECT_EQ (valueOf ("fxFlangerOn"), 1.0f);
    EXPECT_EQ (valueOf ("fxFlangerSync"), 0.0f);
    EXPECT_NEAR (valueOf ("fxFlangerRate"), 0.15f, 1e-4f);
    EXPECT_EQ (valueOf ("fxFlangerDepth"), 80.0f);
    EXPECT_EQ (valueOf ("fxFlangerFeedback"), 70.0f);
    EXPECT_EQ (valueOf ("fxFlangerMix"), 50.0f);
    // One gesture per set, in order: switch, sync, then the list.
    using P = std::vector<int>;
    EXPECT_EQ (log.started, (P { findParameterIndex ("fxFlangerOn"), findParameterIndex ("fxFlangerSync"), findParameterIndex ("fxFlangerRate"),
                                 findParameterIndex ("fxFlangerDepth"), findParameterIndex ("fxFlangerFeedback"), findParameterIndex ("fxFlangerMix") }));
    // Equal counts mean that no gesture was left open, which a host could take for a control still
    // being held.
    EXPECT_EQ (log.ends, log.begins);
    // The controls follow.
    EXPECT_TRUE (flanger.getTitleToggle()->getToggleState());
    EXPECT_FALSE (flanger.getSyncToggle()->getToggleState());

    // A preset that lists sync wins over the sync-off step.
    setValue ("fxFlangerDiv", 5.0f);
    // The division was moved to 5 just before, so the 0 below has to come from the preset.
    flanger.applyQuickPreset (preset (flanger, "Synced 1 Bar"));
    EXPECT_EQ (valueOf ("fxFlangerSync"), 1.0f);
    EXPECT_EQ (valueOf ("fxFlangerDiv"), 0.0f);
    EXPECT_EQ (visibleKnobs (flanger), (std::vector<juce::String> { "DIV", "DEPTH", "FB", "MIX" }));

    // Values snap to the parameter's steps and range; unknown IDs are skipped.
    log.started.clear();
    // 0.1234 snaps to 0.12, 150 is held at the top of the range, 95, and 3.6 goes to the nearest
    // step, 4.
    flanger.applyQuickPreset ({ "odd", { { "fxFlangerRate", 0.1234f }, { "noSuchParameter", 3.0f }, { "fxFlangerFeedback", 150.0f }, { "fxFlangerDiv", 3.6f } } });
    EXPECT_NEAR (valueOf ("fxFlangerRate"), 0.12f, 1e-4f);
    EXPECT_EQ (valueOf ("fxFlangerFeedback"), 95.0f);
    EXPECT_EQ (valueOf ("fxFlangerDiv"), 4.0f);
    // Switch, sync-off and the three known IDs make five. The unknown ID opens no gesture.
    EXPECT_EQ (log.started.size(), 5u);
    EXPECT_EQ (log.ends, log.begins);

    // The processor outlives the local log, so the log must not stay registered.
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (&log);
}

TEST_F (AdvancedPageTest, UtilityPresetsTouchOnlyTheirValues)
{
    auto& utility = card ("UTILITY");
    // Neither preset below sets the cuts to these values, so a write to them would show.
    setValue ("lowCut", 120.0f);
    setValue ("highCut", 9000.0f);
    // A snapshot of the whole parameter table, so a change outside the card's own knobs is noticed
    // too.
    std::map<juce::String, float> before;
    for (auto& spec : parameterTable())
        before[spec.id] = valueOf (spec.id);

    utility.applyQuickPreset (preset (utility, "Parallel 50%"));
    for (auto& spec : parameterTable())
    {
        if (juce::String (spec.id) != "mix")
        {
            EXPECT_EQ (valueOf (spec.id), before[spec.id]) << spec.id;
        }
    }
    EXPECT_EQ (valueOf ("mix"), 50.0f);

    utility.applyQuickPreset (preset (utility, "Telephone"));
    EXPECT_EQ (valueOf ("lowCut"), 300.0f);
    EXPECT_EQ (valueOf ("highCut"), 3400.0f);
    // The first preset left the mix at 50, so "Telephone" has to have set it to 100 itself.
    EXPECT_EQ (valueOf ("mix"), 100.0f);
}

TEST_F (AdvancedPageTest, MenuResultIsIgnoredOnceTheCardIsGone)
{
    // A second DOUBLER card outside the panel, sharing the same parameters, so that the test can
    // destroy it while the panel stays whole.
    auto spare = std::make_unique<FxCard> (state(), card ("DOUBLER").getInfo());
    auto choose = spare->makeQuickPresetMenuCallback();

    // Results count from 1: 2 picks the second preset, 0 means nothing was chosen, and 99 lies
    // past the end of the list and has to be ignored.
    choose (0); // dismissed
    choose (99);
    EXPECT_EQ (valueOf ("fxDoublerOn"), 0.0f);

    choose (2); // "Wide Stack"
    EXPECT_EQ (valueOf ("fxDoublerOn"), 1.0f);
    EXPECT_EQ (valueOf ("fxDoublerSpread"), 80.0f);

    setValue ("fxDoublerOn", 0.0f);
    spare.reset();
    // A menu can close after its card is gone, so the callback has to notice that. The first
    // preset would have switched the doubler on, yet the switch stays off and the spread keeps the
    // 80 set above.
    choose (1);
    EXPECT_EQ (valueOf ("fxDoublerOn"), 0.0f);
    EXPECT_EQ (valueOf ("fxDoublerSpread"), 80.0f);
}

namespace
{
// The tuple pointer is there to deduce the effect types and is not dereferenced, so null will do.
// The result holds addresses of what card() refers to, in the order of the tuple.
template <typename... Effects>
std::vector<const CardDescription*> rackCards (std::tuple<Effects...>*)
{
    return { &Effects::card()... };
}

// The comma fold runs from left to right, so the entries keep the tuple's order and index i here
// is the same effect as index i in rackCards. The lambda is generic because each effect may have
// its own type of parameter list.
template <typename... Effects>
std::vector<std::vector<juce::String>> rackRows (std::tuple<Effects...>*)
{
    std::vector<std::vector<juce::String>> rows;
    auto idsOf = [] (const auto& parameters) {
        std::vector<juce::String> ids;
        for (const auto& row : parameters)
            ids.push_back (row.id);
        return ids;
    };
    (rows.push_back (idsOf (Effects::parameters)), ...);
    return rows;
}
} // namespace

// The page shows the rack's effects in its shown order, then the utility card; each card is
// what its effect describes, every row of an effect stands on its card exactly once and on no
// other, and every quick preset sets legal values of real rows.
TEST_F (AdvancedPageTest, CardsFollowTheRacksDescriptions)
{
    const auto descriptions = rackCards (static_cast<FxRack::Shown*> (nullptr));
    const auto effectRows = rackRows (static_cast<FxRack::Shown*> (nullptr));
    ASSERT_EQ (panel->getNumCards(), (int) descriptions.size() + 1);
    EXPECT_EQ (panel->getCard (panel->getNumCards() - 1).getInfo().title, "UTILITY");

    // Maps a parameter ID to the index of the card it stands on. It is filled across all cards, so
    // a second appearance is caught wherever it happens.
    std::map<juce::String, int> cardOfRow;
    for (int i = 0; i < panel->getNumCards(); ++i)
    {
        auto& fxCard = panel->getCard (i);
        const auto& info = fxCard.getInfo();
        SCOPED_TRACE (info.title);
        if (i < (int) descriptions.size())
        {
            EXPECT_EQ (info.title, descriptions[(size_t) i]->title);
            EXPECT_EQ (info.art, descriptions[(size_t) i]->art);
        }

        // Collects what the card controls: switch and sync where it has them, then the knobs.
        std::vector<juce::String> shown;
        for (const auto& id : { info.onParameter, info.syncParameter })
            if (id.isNotEmpty())
                shown.push_back (id);
        for (const auto& knob : info.knobs)
        {
            shown.push_back (knob.parameterId);
            // Every knob is bound, and writes its value as its row says.
            ASSERT_TRUE (fxCard.findKnob (knob.parameterId)->isBound()) << knob.parameterId;
            const auto& row = parameterTable()[(size_t) findParameterIndex (knob.parameterId)];
            EXPECT_NE (row.text, ValueText::number) << row.id;
        }
        // emplace refuses a key that is already there, so second is false for a row that appeared
        // before.
        for (const auto& id : shown)
            EXPECT_TRUE (cardOfRow.emplace (id, i).second) << id << " stands on two cards or twice on one";
        // The utility card comes last and has no entry among the effects, so this check leaves it
        // out. Multisets ignore the order of the rows but still count duplicates.
        if (i < (int) effectRows.size())
        {
            EXPECT_EQ (std::multiset<juce::String> (shown.begin(), shown.end()),
                       std::multiset<juce::String> (effectRows[(size_t) i].begin(), effectRows[(size_t) i].end()));
        }

        // A synced card swaps its rate knob for its division knob; the rest always show.
        const bool synced = info.syncParameter.isNotEmpty();
        // Sync needs both knobs to swap between, so a card that names just one of the two fails
        // here.
        EXPECT_EQ (synced, info.rateParameter.isNotEmpty() && info.divisionParameter.isNotEmpty());
        // With sync off, a synced card hides its division knob and so shows one fewer than it
        // holds.
        EXPECT_EQ (visibleKnobs (fxCard).size(), info.knobs.size() - (synced ? 1 : 0));
        if (fxCard.getTitleToggle() != nullptr)
        {
            EXPECT_EQ (fxCard.getTitleToggle()->getButtonText(), info.title);
        }

        EXPECT_FALSE (info.quickPresets.empty());
        for (const auto& quick : info.quickPresets)
            for (const auto& [id, value] : quick.values)
            {
                auto* parameter = state().getParameter (id);
                ASSERT_NE (parameter, nullptr) << quick.name << " " << id;
                // Snapping must leave the value as it is, or applying the preset would set
                // something other than what it lists. The tolerance covers float rounding.
                EXPECT_NEAR (parameter->getNormalisableRange().snapToLegalValue (value), value, 1.0e-4f) << quick.name << " " << id;
            }
    }
    EXPECT_EQ (card ("PHASER").getSyncToggle()->getTooltip(), "Sync the rate to the DAW tempo");
}

TEST (FxFormat, ValueTexts)
{
    using F = juce::String (*) (float);
    struct Case
    {
        F format;
        float value;
        const char* text;
    };
    // The values sit around the points where the text changes. A rate of 9.994 has two decimals
    // and 12 has one; the division 3.4 rounds to entry 3, while -1 and 11 give no text; the low
    // cut reads OFF at 21 but 22 Hz at 21.6.
    const Case cases[] = {
        { fxformat::rate, 0.3f, "0.30 Hz" },
        { fxformat::rate, 9.994f, "9.99 Hz" },
        { fxformat::rate, 12.0f, "12.0 Hz" },
        { fxformat::division, 0.0f, "1/1" },
        { fxformat::division, 3.4f, "1/4D" },
        { fxformat::division, 10.0f, "1/32" },
        { fxformat::division, 11.0f, "" },
        { fxformat::division, -1.0f, "" },
        { fxformat::percent, 44.6f, "45%" },
        { fxformat::milliseconds, 12.0f, "12.0 ms" },
        { fxformat::kilo, 999.4f, "999" },
        { fxformat::kilo, 1200.0f, "1.2k" },
        { fxformat::kilo, 12000.0f, "12.0k" },
        { fxformat::lowCut, 21.0f, "OFF" },
        { fxformat::lowCut, 21.6f, "22 Hz" },
        { fxformat::lowCut, 120.0f, "120 Hz" },
        { fxformat::highCut, 19900.0f, "OFF" },
        { fxformat::highCut, 18000.0f, "18.0k Hz" },
        { fxformat::highCut, 900.0f, "900 Hz" },
        { fxformat::oneDecimal, 10.0f, "10.0" },
        { fxformat::multiplier, 3.6f, "x4" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), juce::String (c.text)) << c.value;
}

TEST_F (AdvancedPageTest, AnimationAdvancesPhasesByRate)
{
    auto& flanger = card ("FLANGER");
    auto& widener = card ("WIDENER");
    // The flanger's phases are reset first, so the value returned is the advance of a single step.
    // Other cards are not reset and keep adding up.
    const auto step = [&] (double bpm) {
        flanger.setPhases (0.0, 0.0);
        panel->animate (bpm);
        return flanger.getRatePhase();
    };

    // Free-running: the rate knob's value.
    EXPECT_NEAR (step (120.0), 0.3 / 30.0, 1e-6);
    // Checked after the first step only, since later calls move the widener further. A step counts
    // as 1/30 s, and the slow phase moves 0.35 per second.
    EXPECT_NEAR (widener.getRatePhase(), 0.5 / 30.0, 1e-9);
    EXPECT_NEAR (widener.getSlowPhase(), 0.35 / 30.0, 1e-9);

    setValue ("fxFlangerSync", 1.0f);
    setValue ("fxFlangerDiv", 2.0f); // "1/4"
    // At 120 bpm there are two quarter notes a second, so a step advances by 2 / 30.
    EXPECT_NEAR (step (120.0), 2.0 / 30.0, 1e-9);
    EXPECT_EQ (flanger.getTempo(), 120.0);
    // 30 bpm is half a quarter note a second, and the 300 bpm below is five.
    EXPECT_NEAR (step (0.0), 0.5 / 30.0, 1e-9);    // tempo 0 acts as 30
    EXPECT_NEAR (step (1000.0), 5.0 / 30.0, 1e-9); // and the top is 300
    setValue ("fxFlangerDiv", 0.0f);               // "1/1"
    // A whole note lasts four beats, so 120 bpm gives 120 / 60 / 4 = 0.5 per second.
    EXPECT_NEAR (step (120.0), 0.5 / 30.0, 1e-9);

    // Phases wrap into [0, 1).
    setValue ("fxFlangerDiv", 10.0f); // 16 Hz at 120 bpm
    flanger.setPhases (0.9, 0.99);
    panel->animate (120.0);
    // 0.9 + 16 / 30 = 1.4333 wraps to 0.4333. The slow phase goes from 0.99 to 1.00167 and wraps
    // to 0.00167.
    EXPECT_NEAR (flanger.getRatePhase(), std::fmod (0.9 + 16.0 / 30.0, 1.0), 1e-9);
    EXPECT_NEAR (flanger.getSlowPhase(), 0.99 + 0.35 / 30.0 - 1.0, 1e-9);
}

// A step repaints only pictures: those that move while their effect is on, and those whose
// settings changed. At rest, with every effect off, a step repaints nothing.
TEST_F (AdvancedPageTest, AnimationRepaintsOnlyPicturesThatChange)
{
    juce::Component canvas;
    canvas.setSize (1200, 640);
    canvas.addAndMakeVisible (*panel);
    panel->setBounds (30, 74, 1140, 466);
    // The component takes ownership of its cached image, so the plain pointers here and in
    // cardRecorders are good only until the images are replaced by null at the end.
    auto* pageRecorder = new RepaintRecorder();
    panel->setCachedComponentImage (pageRecorder);
    std::vector<RepaintRecorder*> cardRecorders;
    for (int i = 0; i < panel->getNumCards(); ++i)
    {
        cardRecorders.push_back (new RepaintRecorder());
        panel->getCard (i).setCachedComponentImage (cardRecorders.back());
    }
    // Runs one animation step and returns the titles of the cards that asked for a repaint, in
    // card order. A card may ask just once, and for exactly its picture area; repainting a whole
    // card or the whole page fails.
    const auto step = [&] {
        // Installing a recorder or changing a setting repaints on its own; only the step counts.
        for (auto* recorder : cardRecorders)
            recorder->clear();
        pageRecorder->clear();
        panel->animate (120.0);
        std::vector<juce::String> repainted;
        for (int i = 0; i < panel->getNumCards(); ++i)
        {
            auto& fxCard = panel->getCard (i);
            EXPECT_FALSE (cardRecorders[(size_t) i]->wholeComponent);
            if (cardRecorders[(size_t) i]->areas.empty())
                continue;
            EXPECT_EQ (cardRecorders[(size_t) i]->areas, std::vector<juce::Rectangle<int>> { fxCard.getAnimatedArea() });
            repainted.push_back (fxCard.getInfo().title);
        }
        EXPECT_FALSE (pageRecorder->wholeComponent);
        return repainted;
    };
    using Titles = std::vector<juce::String>;

    EXPECT_EQ (step().size(), (size_t) panel->getNumCards()); // the first step draws them all
    EXPECT_EQ (step(), Titles {});

    setValue ("fxFlangerOn", 1.0f);
    EXPECT_EQ (step(), Titles { "FLANGER" });
    EXPECT_EQ (step(), Titles { "FLANGER" });

    // The flanger needs one more repaint to show its picture dimmed. The widener is off, but its
    // width changed, so it is drawn once as well, and the step after that is quiet again.
    setValue ("fxFlangerOn", 0.0f);
    setValue ("fxWidenWidth", 120.0f);
    EXPECT_EQ (step(), (Titles { "FLANGER", "WIDENER" }));
    EXPECT_EQ (step(), Titles {});

    // Deletes the recorders, so nothing may read them from here on.
    panel->setCachedComponentImage (nullptr);
    for (int i = 0; i < panel->getNumCards(); ++i)
        panel->getCard (i).setCachedComponentImage (nullptr);
    // The fixture's panel outlives this local canvas, so it is taken off first.
    canvas.removeChildComponent (panel.get());
}

TEST_F (AdvancedPageTest, Pictures)
{
    const auto picture = [&] (FxCard& fxCard) { return render (fxCard); };

    // Tremolo: a second, pink wave only above 1 % stereo.
    auto& tremolo = card ("TREMOLO");
    setValue ("fxTremOn", 1.0f);
    // Counts in the picture area alone, so pink elsewhere on the card would not matter.
    const auto pink = [&] {
        return countPixels (picture (tremolo), tremolo.getAnimatedArea(), [] (juce::Colour c) { return pinkish (c); });
    };
    setValue ("fxTremStereo", 0.0f);
    EXPECT_EQ (pink(), 0);
    setValue ("fxTremStereo", 50.0f);
    EXPECT_GT (pink(), 100);

    // The utility picture ignores the phases; a wave does not.
    const auto moves = [&] (FxCard& fxCard) {
        fxCard.setPhases (0.0, 0.0);
        const auto a = picture (fxCard);
        fxCard.setPhases (0.3, 0.6);
        const auto b = picture (fxCard);
        return ! sameArea (a, b, fxCard.getAnimatedArea());
    };
    EXPECT_FALSE (moves (card ("UTILITY")));
    EXPECT_TRUE (moves (card ("CHORUS")));
    EXPECT_TRUE (moves (card ("DOUBLER")));
    EXPECT_TRUE (moves (card ("BITCRUSH")));

    // Cut response: flat at the top at the left end unless the low cut is in use.
    auto& utility = card ("UTILITY");
    // For a picture at y 40 with a height of 46, the curve's top is expected at 40 + 11 = 51 and
    // its bottom at 86 - 5 = 81.
    const auto area = utility.getAnimatedArea();
    const auto left = area.getX() + 6;
    const auto top = area.getY() + 5 + 6;
    const auto bottom = area.getBottom() - 5;
    // Looks at a patch of 4 by 3 pixels at the left end, one row either side of y, so a line
    // shifted by a pixel is still found.
    const auto cyanAt = [&] (const juce::Image& image, int y) {
        return countPixels (image, { left, y - 1, 4, 3 }, [] (juce::Colour c) { return cyanish (c); }) > 0;
    };
    // 20 Hz reads as OFF on the knob, so the response has to stay flat down to the left end. At
    // 150 Hz it has to have dropped to the bottom there.
    setValue ("lowCut", 20.0f);
    auto image = picture (utility);
    EXPECT_TRUE (cyanAt (image, top));
    EXPECT_FALSE (cyanAt (image, bottom));
    setValue ("lowCut", 150.0f);
    image = picture (utility);
    EXPECT_FALSE (cyanAt (image, top));
    EXPECT_TRUE (cyanAt (image, bottom));

    // An off effect's picture is drawn at reduced strength.
    auto& flanger = card ("FLANGER");
    // countPixels serves as a way to visit each pixel: the predicate records the highest green
    // value and returns false, and the count is not used.
    const auto brightest = [&] {
        int most = 0;
        countPixels (picture (flanger), flanger.getAnimatedArea(), [&] (juce::Colour c) {
            most = juce::jmax (most, (int) c.getGreen());
            return false;
        });
        return most;
    };
    // Measured while the flanger is still off, its default.
    const auto dim = brightest();
    setValue ("fxFlangerOn", 1.0f);
    EXPECT_GT (brightest(), dim + 60);
}

TEST_F (AdvancedPageTest, PageRendersOnTheCanvas)
{
    juce::Component canvas;
    canvas.setSize (1200, 640);
    canvas.addAndMakeVisible (*panel);
    // The page sits at 30, 74 on the canvas, which is why these two numbers are added to the pixel
    // positions below.
    panel->setBounds (30, 74, 1140, 466);

    for (const auto on : { 0.0f, 1.0f })
    {
        // The seven effects that have a switch. The utility card has none.
        for (auto* id : { "fxFlangerOn", "fxChorusOn", "fxPhaserOn", "fxTremOn", "fxWidenOn", "fxDoublerOn", "fxCrushOn" })
            setValue (id, on);
        // A few steps move the phases away from their start, so the picture shows the page in
        // motion.
        for (int i = 0; i < 3; ++i)
            panel->animate (120.0);
        const auto image = render (canvas);

        // Title at the left of the header band, hint at its right.
        EXPECT_GT (countPixels (image, { 30 + 35, 74 + 1, 200, 40 }, [] (juce::Colour c) { return near (c, palette::mainText, 12); }), 40);
        EXPECT_GT (countPixels (image, { 30 + 500, 74 + 1, 620, 40 }, [] (juce::Colour c) { return near (c, palette::dimText, 12); }), 40);
        EXPECT_TRUE (near (image.getPixelAt (30 + 22, 74 + 20), palette::accent, 10)); // header dot
        EXPECT_TRUE (near (image.getPixelAt (30 + 8, 74 + 300), 0xff0e1529, 3));       // body between cards

        // Optional look at the page: CORVANE_ADVANCED_PNG names a folder to write into.
        if (auto* folder = std::getenv ("CORVANE_ADVANCED_PNG"))
        {
            auto file = juce::File (folder).getChildFile (on > 0.5f ? "advanced-on.png" : "advanced-off.png");
            // A FileOutputStream writes on at the end of an existing file, so an old picture has
            // to go first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
    canvas.removeChildComponent (panel.get());
}

// On a mono track the widener has nothing to widen: its card says so and shows itself off,
// keeping its switch for a stereo track. The editor takes the channel count from the processor.
TEST_F (AdvancedPageTest, WidenerCardShowsItDoesNothingOnAMonoTrack)
{
    auto& widener = card ("WIDENER");
    setValue ("fxWidenOn", 1.0f);
    // Lit with two channels, so the change below comes from the channel count alone.
    EXPECT_TRUE (widener.isLit());

    panel->setNumChannels (1);
    EXPECT_TRUE (widener.isUnavailable());
    EXPECT_FALSE (widener.isLit());
    // The mono state is shown on the card but not written to the parameter, so a project keeps its
    // setting.
    EXPECT_EQ (valueOf ("fxWidenOn"), 1.0f);
    // The same dimming as for an effect that is switched off.
    EXPECT_NEAR (widener.findKnob ("fxWidenWidth")->getAlpha(), 0.45f, 1.0f / 255.0f);
    EXPECT_TRUE (near (render (widener).getPixelAt (widener.getWidth() / 2, 0), palette::cardBorder, 3));
    EXPECT_TRUE (widener.getTitleToggle()->getTooltip().contains ("two channels"));
    // Only the widener: the doubler and the tremolo still act on one channel.
    EXPECT_FALSE (card ("DOUBLER").isUnavailable());
    EXPECT_FALSE (card ("TREMOLO").isUnavailable());

    // Back on two channels the card lights up without the switch being touched.
    panel->setNumChannels (2);
    EXPECT_TRUE (widener.isLit());

    CorvaneProcessor monoProcessor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    // The layout has to be set before the editor is built, because the card is checked right after
    // construction with no further call that could pass the count on.
    ASSERT_TRUE (monoProcessor.setBusesLayout (layout));
    EXPECT_EQ (monoProcessor.getNumChannels(), 1);
    // The fixture's processor keeps the default layout, which shows that one channel is not what a
    // fresh processor starts with.
    EXPECT_EQ (processor.getNumChannels(), 2);
    CorvaneEditor editor (monoProcessor);
    EXPECT_TRUE (editor.getMainPanel().getAdvancedPanel().findCard ("WIDENER")->isUnavailable());
}
