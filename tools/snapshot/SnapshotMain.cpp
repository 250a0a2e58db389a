// corvane-snapshot: renders the whole editor, and optionally every widget, to PNG files
// without a display. Each view gets a fresh processor on the start preset, so the pictures
// depend on nothing but the code.
//
//   corvane-snapshot OUTDIR [--widgets] [--no-signal]
//
// A short vocal-like signal runs through the processor first so that the meters show levels;
// --no-signal leaves them at rest. --widgets adds a widgets/ folder with every widget in its
// main states at twice the size.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>

#include "plugin/CorvaneProcessor.h"
#include "engine/Parameters.h"
#include "ui/pages/CorvaneEditor.h"
#include "ui/widgets/ChevronButton.h"
#include "ui/widgets/DotsButton.h"
#include "ui/widgets/EqDisplay.h"
#include "ui/widgets/GrMeter.h"
#include "ui/widgets/LevelMeter.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/PowerButton.h"
#include "ui/widgets/TarnKnob.h"
#include "ui/widgets/TarnLookAndFeel.h"

using namespace corvane;

namespace
{
struct EditorView
{
    const char* fileName;
    int width;
    const char* parameters; // applied after the start preset
    bool advanced;
    const char* tooltipFor = ""; // component ID whose tooltip shows, as after hovering it
};

// The views the README and docs/ refer to; keep the file names stable.
const EditorView editorViews[] = {
    { "editor.png", 1200, "", false },
    { "editor-900x480.png", 900, "", false },
    { "editor-1800x960.png", 1800, "", false },
    { "editor-advanced.png", 1200, "", true },
    { "editor-bypassed.png", 1200, "compOn=0,eqOn=0,colorOn=0,revOn=0,dlyOn=0", false },
    { "editor-reverb-off-delay-on.png", 1200, "revOn=0,dlyOn=1", false },
    // The A | B compare toggle with its tooltip, and the modified mark after an edit.
    { "editor-editing.png", 1200, "drive=60", false, "compareB" },
};

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
    {
        std::cerr << "corvane-snapshot: cannot write " << file.getFullPathName() << std::endl;
        return false;
    }
    std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")" << std::endl;
    return true;
}

// A sung-like tone (a 220 Hz fundamental with falling harmonics and a slow swell), loud enough
// to move the compressor and light the meters. Between stretches of audio the panel ticks, as
// the editor's timer would, so the smoothed displays settle.
void runSignal (CorvaneProcessor& processor, MainPanel& panel)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocksPerTick = 48; // about half a second
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < 4 * blocksPerTick; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (double) (b * blockSize + i) / sampleRate;
            const auto swell = 0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 0.7 * t);
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin (juce::MathConstants<double>::twoPi * 220.0 * h * t) / (double) (h * h);
            const auto sample = (float) (0.45 * swell * v);
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }
        processor.processBlock (buffer, midi);
        if ((b + 1) % blocksPerTick == 0)
            panel.tick();
    }
}

bool renderEditorView (const EditorView& view, const juce::File& folder, bool withSignal)
{
    CorvaneProcessor processor;
    if (*view.parameters != 0)
        CorvaneProcessor::applyParameterText (processor.getValueTreeState(), view.parameters);

    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    auto* editor = dynamic_cast<CorvaneEditor*> (created.get());
    if (editor == nullptr)
    {
        std::cerr << "corvane-snapshot: the processor made no CorvaneEditor" << std::endl;
        return false;
    }

    auto& panel = editor->getMainPanel();
    if (view.advanced)
        panel.getAdvancedToggle().setToggleState (true, juce::sendNotificationSync);

    panel.refreshEnabledStates();
    if (withSignal)
        runSignal (processor, panel); // ends on a tick right after the audio
    else
        panel.tick();

    editor->setBoundsConstrained ({ 0, 0, view.width, view.width * MainPanel::canvasHeight / MainPanel::canvasWidth });
    if (editor->getWidth() != view.width)
    {
        std::cerr << "corvane-snapshot: the editor refused the width " << view.width << std::endl;
        return false;
    }
    if (*view.tooltipFor != 0)
    {
        auto* target = panel.findChildWithID (view.tooltipFor);
        auto* client = dynamic_cast<juce::TooltipClient*> (target);
        if (client == nullptr || client->getTooltip().isEmpty())
        {
            std::cerr << "corvane-snapshot: no tooltip on " << view.tooltipFor << std::endl;
            return false;
        }
        const auto anchor = editor->getLocalArea (&panel, target->getBounds()).getCentre().translated (0, 14);
        editor->getTooltipWindow().displayTip (editor->localPointToGlobal (anchor), client->getTooltip());
    }

    // The editor is opaque: no alpha channel in the file.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::RGB);
    return writePng (image, folder.getChildFile (view.fileName));
}

// Each widget in its main states at twice the size, on the window background.
class WidgetSheet
{
public:
    explicit WidgetSheet (juce::File folderToUse) : folder (std::move (folderToUse)) { folder.createDirectory(); }

    void save (const juce::String& name, juce::Component& component, int scale = 2)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth() * scale, component.getHeight() * scale, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (palette::windowBackground));
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            component.paintEntireComponent (g, true);
        }
        ok = writePng (image, folder.getChildFile (name + ".png")) && ok;
    }

    juce::File folder;
    bool ok = true;
};

bool renderWidgets (const juce::File& folder)
{
    TarnLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    bool ok = false;
    {
        CorvaneProcessor processor;
        auto& state = processor.getValueTreeState();
        WidgetSheet sheet (folder);
        const auto oneDecimal = [] (float v) { return juce::String (v, 1); };

        KnobStyle big;
        big.valueFontSize = 13.0f;
        TarnKnob comp (state, "comp", "COMP", oneDecimal, big);
        comp.setSize (150, 128);
        for (const auto value : { 0.0, 35.0, 100.0 })
        {
            comp.getSlider().setValue (value);
            sheet.save ("knob-" + juce::String ((int) value), comp);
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
            sheet.save ("knob-bipolar-" + juce::String ((int) value), body);
        }

        KnobStyle compact;
        compact.compact = true;
        compact.layout = 2;
        TarnKnob input (state, "input", "INPUT", oneDecimal, compact);
        input.setSize (140, 44);
        sheet.save ("knob-compact", input);

        PowerButton power ("DELAY", juce::Colour (palette::accentPink));
        power.setSize (24, 24);
        sheet.save ("power-off", power, 4);
        power.setToggleState (true, juce::dontSendNotification);
        sheet.save ("power-on", power, 4);

        ChevronButton chevron ("Next preset", true);
        chevron.setSize (44, 34);
        sheet.save ("chevron", chevron, 3);
        DotsButton dots ("More options");
        dots.setSize (38, 38);
        sheet.save ("dots", dots, 3);

        juce::TextButton toggle ("CONSOLE");
        toggle.setSize (90, 24);
        toggle.getProperties().set ("fontSize", 10.5);
        sheet.save ("textbutton-off", toggle, 3);
        toggle.setToggleState (true, juce::dontSendNotification);
        sheet.save ("textbutton-on", toggle, 3);

        juce::ComboBox combo;
        combo.addItem (reverbTypes()[reverbTypes().size() - 1].toUpperCase(), 1);
        combo.setSelectedId (1);
        combo.setSize (120, 26);
        sheet.save ("combobox", combo, 3);

        GrMeter gr;
        gr.setSize (250, 112);
        for (const auto value : { 0.0f, 6.3f, 25.0f })
        {
            gr.value = value;
            sheet.save ("grmeter-" + juce::String ((int) value), gr);
        }

        for (const auto peak : { 0.1f, 0.5f, 1.0f })
        {
            LevelMeter level { juce::Colour (palette::accent) };
            level.setSize (176, 12);
            level.setLevel (peak);
            sheet.save ("levelmeter-" + juce::String (peak, 1), level, 3);
        }

        EqDisplay eq (state);
        eq.setSize (428, 100);
        eq.update();
        sheet.save ("eq", eq);

        ok = sheet.ok;
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return ok;
}

int usage()
{
    std::cerr << "usage: corvane-snapshot OUTDIR [--widgets] [--no-signal]" << std::endl;
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
#if JUCE_LINUX || JUCE_BSD
    // Nothing here needs a display. Without DISPLAY the framework would try ":0", which may be
    // another program's server that goes away mid-run.
    if (const auto* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", ":none", 1);
#endif
    juce::String outDir;
    bool widgets = false, withSignal = true;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--widgets")
            widgets = true;
        else if (arg == "--no-signal")
            withSignal = false;
        else if (arg.startsWith ("-") || outDir.isNotEmpty())
            return usage();
        else
            outDir = arg;
    }
    if (outDir.isEmpty())
        return usage();

    // The start-up hooks would change what is drawn.
    unsetenv ("CORVANE_SET");
    unsetenv ("CORVANE_PRESET");
    unsetenv ("CORVANE_OPEN_FX");

    // The processor creates the presets folder under the user's documents: point home at a
    // scratch folder so the pictures never depend on, or touch, the real user's presets.
    const auto scratchHome = juce::File::createTempFile ("corvane-snapshot-home");
    scratchHome.getChildFile ("Documents").createDirectory();
    setenv ("HOME", scratchHome.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DOCUMENTS_DIR", scratchHome.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (outDir);
    bool ok = folder.createDirectory().wasOk();
    if (! ok)
        std::cerr << "corvane-snapshot: cannot create " << folder.getFullPathName() << std::endl;

    if (ok)
    {
        juce::ScopedJuceInitialiser_GUI gui;
        for (const auto& view : editorViews)
            ok = renderEditorView (view, folder, withSignal) && ok;
        if (widgets)
            ok = renderWidgets (folder.getChildFile ("widgets")) && ok;
    }

    scratchHome.deleteRecursively();
    return ok ? 0 : 1;
}
