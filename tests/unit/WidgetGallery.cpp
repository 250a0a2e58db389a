/*
 * Builds each widget on a real processor's parameter state, puts it into one state after another
 * and has Gallery paint it off screen into an enlarged image. No window is opened, so hover and
 * toggle states are set by calling the widgets directly. Images are for the eye: the one assertion
 * is that a file could be opened. The look-and-feel must outlive the widgets, and the parameter
 * changes build on each other, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <iostream>

#include "engine/CorvaneProcessor.h"
#include "ui/widgets/ChevronButton.h"
#include "ui/widgets/DotsButton.h"
#include "ui/widgets/EqDisplay.h"
#include "ui/widgets/GrMeter.h"
#include "ui/widgets/LevelMeter.h"
#include "ui/widgets/PowerButton.h"
#include "ui/widgets/TarnKnob.h"
#include "ui/widgets/TarnLookAndFeel.h"

using namespace corvane;

// Renders every widget in its main states to PNG files for a person to look at. Disabled in
// normal runs; run it by hand with
//   CorvaneTests --gtest_also_run_disabled_tests --gtest_filter='*WidgetGallery*'
// and it writes into $CORVANE_GALLERY_DIR (default: a "corvane-widget-gallery" folder in the
// temporary directory).
namespace
{
class Gallery
{
public:
    Gallery()
    {
        const auto* env = std::getenv ("CORVANE_GALLERY_DIR");
        // An empty variable counts as unset.
        folder = env != nullptr && *env != 0 ? juce::File (juce::String (env))
                                             : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-widget-gallery");
        folder.createDirectory();
    }

    // The component needs its size before this call, as the image is that size times `scale`: a
    // 150 by 128 knob at scale 2 gives 300 by 256 pixels. Calls with the same name replace each
    // other's file.
    void save (const juce::String& name, juce::Component& component, int scale = 2)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth() * scale, component.getHeight() * scale, true);
        {
            // The inner scope ends the Graphics before the image is encoded, so that all drawing
            // has reached the pixels.
            juce::Graphics g (image);
            g.fillAll (juce::Colour (palette::windowBackground));
            // Scales the drawing and not a finished bitmap, so the component paints in its own
            // coordinates and text and curves stay sharp. The background is filled first, so
            // translucent parts blend with the window colour.
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            component.paintEntireComponent (g, true);
        }
        auto file = folder.getChildFile (name + ".png");
        // A FileOutputStream on an existing file writes at its end, so without this a second run
        // would leave the old picture in front.
        file.deleteFile();
        juce::FileOutputStream out (file);
        // A failed assertion leaves just this function; the test is marked as failed and goes on
        // to the next picture.
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    juce::File folder;
};
} // namespace

TEST (DISABLED_WidgetGallery, RenderPngs)
{
    TarnLookAndFeel lnf;
    // JUCE keeps the bare pointer and takes no ownership. The block below ends the life of the
    // widgets before the default is reset and `lnf` goes away.
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    {
        // Declared before the knobs and the EQ display, which are given its state, so it is
        // destroyed after them.
        CorvaneProcessor processor;
        auto& state = processor.getValueTreeState();
        Gallery gallery;
        const auto oneDecimal = [] (float v) { return juce::String (v, 1); };

        KnobStyle big;
        big.valueFontSize = 13.0f;
        TarnKnob comp (state, "comp", "COMP", oneDecimal, big);
        comp.setSize (150, 128);
        for (const auto value : { 0.0, 35.0, 100.0 })
        {
            comp.getSlider().setValue (value);
            // The value becomes part of the name as a whole number, so values in one loop must
            // differ in their integer part.
            gallery.save ("knob_layout0_" + juce::String ((int) value), comp);
        }

        KnobStyle bipolar;
        bipolar.bipolar = true;
        bipolar.accent = juce::Colour (palette::accentPink);
        bipolar.suffix = " dB";
        TarnKnob body (state, "body", "LOW", oneDecimal, bipolar);
        body.setSize (107, 98);
        for (const auto value : { -12.0, 0.0, 6.0 })
        {
            body.getSlider().setValue (value);
            gallery.save ("knob_bipolar_" + juce::String ((int) value), body);
        }

        KnobStyle compactLeft;
        compactLeft.compact = true;
        compactLeft.layout = 2;
        TarnKnob input (state, "input", "INPUT", oneDecimal, compactLeft);
        input.setSize (140, 44);
        gallery.save ("knob_compact_layout2", input);
        // The style object is shared, so the first compact knob is saved before the layout
        // changes.
        compactLeft.layout = 3;
        TarnKnob output (state, "output", "OUTPUT", oneDecimal, compactLeft);
        output.setSize (140, 44);
        gallery.save ("knob_compact_layout3", output);

        PowerButton power ("DELAY", juce::Colour (palette::accentPink));
        power.setSize (24, 24);
        gallery.save ("power_off", power, 4);
        // Sets the hover look without a pointer. The state stays until it is set again, which is
        // why it returns to normal before the "on" picture.
        power.setState (juce::Button::buttonOver);
        gallery.save ("power_off_hover", power, 4);
        power.setToggleState (true, juce::dontSendNotification);
        power.setState (juce::Button::buttonNormal);
        gallery.save ("power_on", power, 4);

        ChevronButton chevron ("Next preset", true);
        chevron.setSize (44, 34);
        gallery.save ("chevron_right", chevron, 3);
        chevron.setState (juce::Button::buttonOver);
        gallery.save ("chevron_right_hover", chevron, 3);
        ChevronButton previous ("Previous preset", false);
        previous.setSize (44, 34);
        gallery.save ("chevron_left", previous, 3);

        DotsButton dots ("More options");
        dots.setSize (38, 38);
        gallery.save ("dots", dots, 3);

        juce::TextButton toggle ("CONSOLE");
        toggle.setSize (90, 24);
        toggle.getProperties().set ("fontSize", 10.5);
        gallery.save ("textbutton_off", toggle, 3);
        toggle.setToggleState (true, juce::dontSendNotification);
        gallery.save ("textbutton_on", toggle, 3);
        juce::TextButton flat ("Brackwell");
        flat.setSize (200, 30);
        flat.getProperties().set ("flat", true);
        flat.getProperties().set ("fontSize", 13.0);
        gallery.save ("textbutton_flat", flat, 2);

        juce::ComboBox combo;
        combo.addItem ("PLATE", 1);
        combo.setSelectedId (1);
        combo.setSize (120, 26);
        gallery.save ("combobox", combo, 3);

        GrMeter gr;
        gr.setSize (250, 112);
        for (const auto value : { 0.0f, 6.3f, 25.0f })
        {
            gr.value = value;
            gallery.save ("grmeter_" + juce::String ((int) value), gr);
        }

        LevelMeter level (juce::Colour (palette::accent));
        level.setSize (176, 12);
        for (const auto peak : { 0.1f, 0.5f, 1.0f })
        {
            // A new meter for each peak, so that nothing from the previous level can show in the
            // picture.
            LevelMeter fresh (juce::Colour (palette::accent));
            fresh.setSize (176, 12);
            fresh.setLevel (peak);
            // One decimal is kept here because 0.1 and 0.5 would both become 0 as whole numbers
            // and share a file.
            gallery.save ("levelmeter_" + juce::String (peak, 1), fresh, 3);
        }

        EqDisplay eq (state);
        eq.setSize (428, 100);
        eq.update();
        gallery.save ("eq_start_preset", eq);
        // Clears what the steps above did to the parameters. Default values are already in the 0
        // to 1 range that setValueNotifyingHost expects.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        eq.update();
        gallery.save ("eq_flat", eq);
        // Gains in dB have to be converted to the 0 to 1 range first; 6.0 passed as it is would
        // lie outside it. For the switch below, 0 already means off.
        state.getParameter ("body")->setValueNotifyingHost (state.getParameter ("body")->convertTo0to1 (6.0f));
        state.getParameter ("presence")->setValueNotifyingHost (state.getParameter ("presence")->convertTo0to1 (-5.0f));
        state.getParameter ("airOn")->setValueNotifyingHost (0.0f);
        eq.update();
        const auto now = juce::Time::getCurrentTime();
        const auto at = eq.getHandlePosition (2);
        // Hands the display a made-up move event at the handle's own position, taken after the
        // update so that it matches the new curve. Calling mouseMove directly needs no window or
        // real pointer.
        eq.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f,
            0.0f, 0.0f, &eq, &eq, now, at, now, 1, false));
        gallery.save ("eq_shaped_hover", eq);

        std::cout << "widget gallery written to " << gallery.folder.getFullPathName() << std::endl;
    }
    // Returns JUCE to its built-in default, so later code does not use a pointer to the local
    // object.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
