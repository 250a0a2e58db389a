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
