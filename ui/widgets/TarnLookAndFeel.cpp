/*
 * Draws rotary knobs, buttons and combo boxes in a dark style and supplies the fonts for button,
 * combo and menu text. The constructor fills the colour table that inherited stock drawing reads,
 * while the overrides here take some colours from the component and others straight from the
 * palette. Variants such as compact or flat are chosen by component properties, read afresh at
 * each paint. The font overrides all go through one routine, which applies a size factor and then
 * a per-thread minimum height. That minimum has to be set before a font is made, because existing
 * fonts don't change with it.
 */
#include "ui/widgets/TarnLookAndFeel.h"

namespace corvane
{
namespace
{
juce::Colour col (juce::uint32 argb) { return juce::Colour (argb); }

// Angles are in radians, clockwise from twelve o'clock. The rounded caps reach half the thickness
// past both ends, so even a very short arc shows as a dot.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

namespace
{
// Each thread has its own minimum, so setting it on one thread leaves fonts made on another alone.
// It stays in force until it is set again.
thread_local float minimumFontHeight = 0.0f;
} // namespace

void setMinimumFontHeight (float height) noexcept
{
    minimumFontHeight = height;
}

// The minimum is compared with the height after the 1.22 factor, not with the height passed in.
// With height 10 and a minimum of 15.25, asked is 12.2 and shown is 15.25, so the glyphs are
// narrowed to 12.2 / 15.25 = 0.8 and the text stays about as wide as at 12.2.
juce::Font makeFont (float height, bool bold, float extraKerning)
{
    const auto asked = height * 1.22f;
    const auto shown = juce::jmax (asked, minimumFontHeight);
    juce::Font font (juce::Font::getDefaultSansSerifFontName(), shown, bold ? juce::Font::bold : juce::Font::plain);
    if (shown > asked)
        font.setHorizontalScale (asked / shown);
    if (extraKerning != 0.0f)
        font.setExtraKerningFactor (extraKerning);
    return font;
}

// A colour set on a component itself wins over these wherever findColour is used. The rotary fill
// has no entry here, so a slider without its own falls back to the base class's colour.
TarnLookAndFeel::TarnLookAndFeel()
{
    using namespace palette;
    setColour (juce::ResizableWindow::backgroundColourId, col (windowBackground));
    setColour (juce::TextButton::buttonColourId, col (buttonFill));
    setColour (juce::TextButton::buttonOnColourId, col (accent));
    setColour (juce::TextButton::textColourOffId, col (mainText));
    setColour (juce::TextButton::textColourOnId, col (textOnAccent));
    setColour (juce::ComboBox::backgroundColourId, col (buttonFill));
    setColour (juce::ComboBox::textColourId, col (mainText));
    setColour (juce::ComboBox::outlineColourId, col (outline));
    setColour (juce::ComboBox::arrowColourId, col (mainText));
    setColour (juce::PopupMenu::backgroundColourId, col (popupBackground));
    setColour (juce::PopupMenu::textColourId, col (mainText));
    setColour (juce::PopupMenu::headerTextColourId, col (dimText));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, col (accent).withAlpha (0.35f));
    setColour (juce::PopupMenu::highlightedTextColourId, col (white));
    setColour (juce::AlertWindow::backgroundColourId, col (popupBackground));
    setColour (juce::AlertWindow::textColourId, col (mainText));
    setColour (juce::AlertWindow::outlineColourId, col (cardBorder));
    setColour (juce::TextEditor::backgroundColourId, col (darkest));
    setColour (juce::TextEditor::textColourId, col (mainText));
    setColour (juce::TextEditor::outlineColourId, col (outline));
    setColour (juce::TextEditor::focusedOutlineColourId, col (accent));
    setColour (juce::Label::textColourId, col (mainText));
}

TarnLookAndFeel::~TarnLookAndFeel() = default;

void TarnLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // Designed on a 100-unit square; too small to read below 8 pixels.
    if (juce::jmin (width, height) < 8)
        return;

    // One design unit in pixels, taken from the shorter side so the knob stays round and centred
    // in an oblong area. A 50 by 80 slider gives s = 0.5 and an arc radius of 21.
    const auto s = (float) juce::jmin (width, height) / 100.0f;
    const auto cx = (float) x + (float) width * 0.5f;
    const auto cy = (float) y + (float) height * 0.5f;
    const bool compact = (bool) slider.getProperties().getWithDefault ("compact", false);
    const bool bipolar = (bool) slider.getProperties().getWithDefault ("bipolar", false);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto arcThickness = (compact ? 9.0f : 7.0f) * s;
    const auto radius = 42.0f * s;

    g.setColour (col (palette::knobTrack));
    strokeArc (g, cx, cy, radius, rotaryStartAngle, rotaryEndAngle, arcThickness);

    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // A bipolar knob fills from the middle of its travel. With angles from -2.4 to 2.4 and
    // sliderPos 0.25, angle is -1.2 and base is 0, so the arc runs from -1.2 to 0; a unipolar one
    // would start at -2.4.
    const auto base = bipolar ? (rotaryStartAngle + rotaryEndAngle) * 0.5f : rotaryStartAngle;
    // At the base position nothing is filled; otherwise the round caps would leave a coloured dot
    // there.
    if (std::abs (angle - base) > 0.01f)
    {
        const auto from = juce::jmin (angle, base);
        const auto to = juce::jmax (angle, base);
        if (! compact)
        {
            g.setColour (fill.withAlpha (0.22f));
            // The glow is 16 units wide on a radius of 42, so it reaches 50 units, exactly the
            // edge of the design square. A larger radius or width would spill over it.
            strokeArc (g, cx, cy, radius, from, to, 16.0f * s);
        }
        g.setColour (fill);
        strokeArc (g, cx, cy, radius, from, to, arcThickness);
    }

    const auto d = (compact ? 60.0f : 62.0f) * s;
    const auto x0 = cx - d * 0.5f;
    const auto y0 = cy - d * 0.5f;
    if (! compact)
    {
        g.setColour (col (palette::black).withAlpha (0.55f));
        // Drawn before the body, which covers all but the crescent that shows 5 units lower.
        g.fillEllipse (x0, y0 + 5.0f * s, d, d);
    }

    const auto gx = x0 + 0.36f * d;
    const auto gy = y0 + 0.30f * d;
    // In a radial gradient the second point only sets the radius, here 0.8 of the diameter. The
    // centre lies up and left of the middle, so the light seems to come from there.
    juce::ColourGradient body (col (palette::knobBodyLight), gx, gy, col (palette::darkest), gx + 0.8f * d, gy, true);
    body.addColour (0.55, col (palette::knobBodyMid));
    g.setGradientFill (body);
    g.fillEllipse (x0, y0, d, d);

    g.setColour (col (palette::knobRim).withAlpha (0.8f));
    g.drawEllipse (x0, y0, d, d, 1.2f * s);

    const auto inner = 9.0f * s;
    const auto outer = (compact ? 24.0f : 26.0f) * s;
    juce::Path pointer;
    // Sine for x and minus cosine for y match the clockwise-from-top angles of the arc, so the
    // pointer ends in line with the fill. Even with its round cap it stays inside the body, whose
    // radius is 31 units, or 30 when compact.
    pointer.startNewSubPath (cx + inner * std::sin (angle), cy - inner * std::cos (angle));
    pointer.lineTo (cx + outer * std::sin (angle), cy - outer * std::cos (angle));
    g.setColour (col (palette::white));
    g.strokePath (pointer, juce::PathStrokeType ((compact ? 6.0f : 4.5f) * s, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

void TarnLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const juce::Rectangle<float> area (1.0f, 1.0f, (float) juce::jmax (button.getWidth() - 2, 0),
                                       (float) juce::jmax (button.getHeight() - 2, 0));
    const auto corner = area.getHeight() * 0.5f;

    // Flat buttons leave here before the toggle state is looked at, so a switched-on flat button
    // gets no filled background.
    if ((bool) button.getProperties().getWithDefault ("flat", false))
    {
        if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
        {
            g.setColour (col (palette::white).withAlpha (shouldDrawButtonAsDown ? 0.1f : 0.06f));
            g.fillRoundedRectangle (area, corner);
        }
        return;
    }

    if (button.getToggleState())
    {
        const auto on = button.findColour (juce::TextButton::buttonOnColourId);
        g.setColour (on.withAlpha (0.25f));
        // The corner grows by the same 2 pixels as the area, which keeps the halo's ends half
        // circles around the pill.
        g.fillRoundedRectangle (area.expanded (2.0f), corner + 2.0f);
        g.setColour (shouldDrawButtonAsHighlighted ? on.brighter (0.15f) : on);
        g.fillRoundedRectangle (area, corner);
        return;
    }

    const auto fill = col (palette::buttonFill);
    g.setColour (shouldDrawButtonAsHighlighted ? fill.brighter (0.2f) : fill);
    g.fillRoundedRectangle (area, corner);
    g.setColour (col (palette::outline));
    g.drawRoundedRectangle (area, corner, 1.0f);
}

juce::Font TarnLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const auto& props = button.getProperties();
    // The property overrides the height-based size. Without it a 20 pixel button gets 9, and from
    // about 23.3 pixels upwards the 10.5 cap holds; makeFont's factor comes on top.
    const auto height = props.contains ("fontSize") ? (float) props["fontSize"]
                                                    : juce::jmin ((float) buttonHeight * 0.45f, 10.5f);
    return makeFont (height, true, 0.0f);
}

void TarnLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);
    g.setColour (colour);
    // Text stays on one line with 4 pixels free at each side, and may be squeezed to half its
    // width before it is cut short with an ellipsis.
    g.drawFittedText (button.getButtonText(), 4, 0, button.getWidth() - 8, button.getHeight(),
                      juce::Justification::centred, 1, 0.5f);
}

void TarnLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    // The half-pixel inset centres the 1-pixel outline on pixel middles, so it is sharp at
    // unscaled size and isn't clipped at the edges.
    const juce::Rectangle<float> pill (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0));
    const auto corner = pill.getHeight() * 0.5f;
    g.setColour (col (palette::buttonFill));
    g.fillRoundedRectangle (pill, corner);
    g.setColour (col (palette::outline));
    g.drawRoundedRectangle (pill, corner, 1.0f);

    const auto w = (float) width;
    const auto midY = (float) height * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (w - 18.0f, midY - 2.0f);
    chevron.lineTo (w - 14.0f, midY + 2.0f);
    chevron.lineTo (w - 10.0f, midY - 2.0f);
    g.setColour (col (palette::mainText));
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font TarnLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (11.5f, true, 0.0f);
}

void TarnLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 20 pixels from the right edge, just short of the chevron that drawComboBox
    // starts at 18. Change the two together, or long text will run into the arrow.
    label.setBounds (6, 0, juce::jmax (box.getWidth() - 26, 0), box.getHeight());
    // The label keeps this font, made with the minimum in force at this call rather than at paint
    // time.
    label.setFont (getComboBoxFont (box));
}

juce::Font TarnLookAndFeel::getPopupMenuFont()
{
    return makeFont (13.0f, false, 0.0f);
}
} // namespace corvane
