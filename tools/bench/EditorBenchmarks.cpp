#include "tools/bench/BenchRegistry.h"

#include "plugin/CorvaneProcessor.h"
#include "ui/pages/CorvaneEditor.h"

#include <benchmark/benchmark.h>

namespace corvane::bench
{
namespace
{
// A processor with its editor, never put on the desktop: every paint goes through the
// software renderer into an image.
struct EditorRig
{
    EditorRig()
    {
        processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<CorvaneEditor*> (processor.createEditor()));
        jassert (editor != nullptr);
    }

    ~EditorRig()
    {
        editor.reset();
    }

    void paintAll (juce::Image& image) const
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    CorvaneProcessor processor;
    std::unique_ptr<CorvaneEditor> editor;
};

std::unique_ptr<EditorRig>& editorRigSlot()
{
    static std::unique_ptr<EditorRig> rig;
    return rig;
}

EditorRig& editorRig()
{
    auto& rig = editorRigSlot();
    if (rig == nullptr)
        rig = std::make_unique<EditorRig>();
    return *rig;
}

void registerRepaint (int width, int height)
{
    const auto name = "editor/full repaint " + std::to_string (width) + "x" + std::to_string (height);
    benchmark::RegisterBenchmark (name.c_str(), [width, height] (benchmark::State& state) {
        auto& rig = editorRig();
        rig.editor->getMainPanel().getAdvancedToggle().setToggleState (false, juce::sendNotificationSync);
        rig.editor->setSize (width, height);
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        rig.paintAll (image); // first paint builds glyph and path caches, as the window's first show does
        for (auto _ : state)
            rig.paintAll (image);
        rig.editor->setSize (MainPanel::canvasWidth, MainPanel::canvasHeight);
    })->Unit (benchmark::kMillisecond)
        ->ComputeStatistics ("min", fastest);
}
} // namespace

void releaseEditorBenchmarks()
{
    editorRigSlot().reset();
}

void registerEditorBenchmarks()
{
    registerRepaint (1200, 640);
    registerRepaint (1800, 960);

    // The timer's work when nothing has changed: meters at rest, same preset name.
    benchmark::RegisterBenchmark ("editor/tick", [] (benchmark::State& state) {
        auto& rig = editorRig();
        auto& panel = rig.editor->getMainPanel();
        panel.getAdvancedToggle().setToggleState (false, juce::sendNotificationSync);
        panel.tick();
        for (auto _ : state)
            panel.tick();
    })->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", fastest);

    // One editor frame while audio runs with the spectrum on (BOTH, the costlier choice): the
    // tick takes the frame's 1600 samples (33 ms at 48 kHz) from the analyser's queues, runs
    // the FFTs and the loudness read-out, and what it marks dirty (the EQ display, the meters,
    // the gain-reduction meter) is drawn through the component tree as the window would.
    // The audio itself is run outside the timing. At 30 frames a second, a frame of f ms
    // costs 3 f % of a core.
    benchmark::RegisterBenchmark ("editor/audio frame with spectrum", [] (benchmark::State& state) {
        auto& rig = editorRig();
        auto& editor = *rig.editor;
        auto& panel = editor.getMainPanel();
        editor.setSize (MainPanel::canvasWidth, MainPanel::canvasHeight);
        panel.getAdvancedToggle().setToggleState (false, juce::sendNotificationSync);
        rig.processor.getEditorSettings().analyser = EditorSettings::analyserBoth;

        juce::AudioBuffer<float> audio (2, 400);
        juce::MidiBuffer midi;
        juce::Random random (7);
        int position = 0;
        const auto runAudio = [&] {
            for (int block = 0; block < 4; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 400; ++i)
                    {
                        const auto t = (double) (position + i) / 48000.0;
                        audio.setSample (ch, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 180.0 * t)
                                                    + 0.05f * (random.nextFloat() - 0.5f));
                    }
                position += 400;
                rig.processor.processBlock (audio, midi);
            }
        };

        juce::RectangleList<int> dirty;
        for (auto* c : { (juce::Component*) &panel.getEqDisplay(), (juce::Component*) &panel.getInputMeter(),
                         (juce::Component*) &panel.getOutputMeter(), (juce::Component*) &panel.getGrMeter() })
            dirty.add (editor.getLocalArea (c, c->getLocalBounds()));

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        runAudio();
        panel.tick();
        rig.paintAll (image);
        for (auto _ : state)
        {
            state.PauseTiming();
            runAudio();
            state.ResumeTiming();
            panel.tick();
            juce::Graphics g (image);
            g.reduceClipRegion (dirty);
            editor.paintEntireComponent (g, true);
        }
        rig.processor.getEditorSettings().analyser = EditorSettings::analyserPost;
    })->Unit (benchmark::kMillisecond)
        ->ComputeStatistics ("min", fastest);

    // One animation step of the advanced page and the repaint of what it marks dirty (the
    // cards' pictures), drawn through the whole component tree clipped to those areas as
    // the window's repaint would.
    benchmark::RegisterBenchmark ("editor/advanced frame", [] (benchmark::State& state) {
        auto& rig = editorRig();
        auto& editor = *rig.editor;
        auto& panel = editor.getMainPanel();
        editor.setSize (MainPanel::canvasWidth, MainPanel::canvasHeight);
        panel.getAdvancedToggle().setToggleState (true, juce::sendNotificationSync);

        auto& advanced = panel.getAdvancedPanel();
        juce::RectangleList<int> dirty;
        for (int i = 0; i < advanced.getNumCards(); ++i)
        {
            auto& card = advanced.getCard (i);
            dirty.add (editor.getLocalArea (&card, card.getAnimatedArea()).expanded (1));
        }

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        rig.paintAll (image);
        for (auto _ : state)
        {
            advanced.animate (rig.processor.getTempo());
            juce::Graphics g (image);
            g.reduceClipRegion (dirty);
            editor.paintEntireComponent (g, true);
        }
        state.counters["dirtyPixels"] = (double) [&]
        {
            juce::int64 a = 0;
            for (auto& r : dirty)
                a += (juce::int64) r.getWidth() * r.getHeight();
            return a;
        }
        ();
        panel.getAdvancedToggle().setToggleState (false, juce::sendNotificationSync);
    })->Unit (benchmark::kMillisecond)
        ->ComputeStatistics ("min", fastest);
}
} // namespace corvane::bench
