// Loads the built bundle as a host would, through the framework's VST3 hosting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Returns null both when the scan finds no plug-in type and when creating one fails; the error
// text is dropped, so callers assert on the pointer first. Each call scans the bundle again and
// gives a separate instance, which lets one test hold two.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (CORVANE_VST3_PATH).getFullPathName());
    if (types.isEmpty())
        return nullptr;

    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

// The parameter table's names in host order, as the build wrote them.
juce::StringArray tableNames()
{
    // A missing or empty names file gives an empty list rather than an error, so a test has to
    // check the size before it trusts the names.
    juce::StringArray names;
    names.addLines (juce::File (CORVANE_PARAMETER_NAMES).loadFileAsString());
    // The file has a line ending after its last name too; an empty entry left by it would count as
    // one more parameter.
    names.removeEmptyStrings (false);
    return names;
}

// Hosts store parameters by position: these must never move.
const char* const firstNames[] = { "Input", "Output", "Comp", "Comp On", "EQ On", "Color On", "Reverb On", "Delay On",
                                   "De-Ess On", "Chorus On", "Saturation On", "Short Verb On", "EQ Console" };
} // namespace

TEST (Vst3Host, DescribesThePlugin)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (CORVANE_VST3_PATH).getFullPathName());
    // Stops the test here when the scan finds nothing, since the lines below read the first entry.
    ASSERT_EQ (types.size(), 1) << CORVANE_VST3_PATH;
    EXPECT_EQ (types[0]->name, "Corvane");
    EXPECT_EQ (types[0]->manufacturerName, "Tarn");
    EXPECT_EQ (types[0]->version, "0.5.0");
    EXPECT_TRUE (types[0]->category.contains ("Fx"));
    EXPECT_FALSE (types[0]->isInstrument);
}

TEST (Vst3Host, ParametersTailLayoutsAndProcessing)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto names = tableNames();
    ASSERT_GT (names.size(), 0) << CORVANE_PARAMETER_NAMES;
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), names.size() + 2); // ours, then the wrapper's own bypass and program
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (params[i]->getName (100), names[i]) << i;
    EXPECT_EQ (params[names.size()]->getName (100), "Bypass");
    EXPECT_EQ (params[names.size() + 1]->getName (100), "Program");
    for (size_t i = 0; i < std::size (firstNames); ++i)
        EXPECT_EQ (params[(int) i]->getName (100), firstNames[i]) << i;
    EXPECT_EQ (params[25]->getName (100), "De-Ess");
    EXPECT_EQ (params[21]->getName (100), "EQ Low Mid On");
    EXPECT_EQ (params[31]->getName (100), "Reverb Pre-Delay");

    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 8.0);

    using Set = juce::AudioChannelSet;
    auto layout = [] (const Set& in, const Set& out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    for (int k = 0; k < 20; ++k)
        plugin->processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.0f);
    plugin->releaseResources();
}

namespace
{
// Our parameters as the host sees them, without the wrapper's own bypass and program at the end.
juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> list;
    for (auto* p : plugin.getParameters())
        if (p->getName (100) != "Bypass" && p->getName (100) != "Program")
            list.add (p);
    return list;
}

// `start` is the position of the block's first sample in the whole tone. With blocks of 512 the
// second starts at 512 and carries the phase on, so no click at the block edges disturbs a level
// measurement.
void fillTone (juce::AudioBuffer<float>& buffer, int start)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (start + i)));
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// Runs `blocks` blocks of a tone; returns the RMS of the last one.
float runTone (juce::AudioPluginInstance& plugin, int channels, int blockSize, int blocks)
{
    // Needs at least one block. Only channel 0 of the last block is measured, so the earlier
    // blocks give a parameter change time to settle.
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int k = 0; k < blocks; ++k)
    {
        fillTone (buffer, k * blockSize);
        plugin.processBlock (buffer, midi);
        // NaN marks the failure: it fails isfinite as well as every less-than, greater-than and
        // near comparison the tests make on the level.
        if (! allFinite (buffer))
            return std::numeric_limits<float>::quiet_NaN();
    }
    return buffer.getRMSLevel (0, 0, blockSize);
}
} // namespace

TEST (Vst3Host, StateFromOneInstanceRestoresEveryParameterInAnother)
{
    auto first = loadPlugin();
    auto second = loadPlugin();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const auto firstParams = ownParameters (*first);
    const auto secondParams = ownParameters (*second);
    ASSERT_EQ (firstParams.size(), tableNames().size());
    ASSERT_EQ (secondParams.size(), tableNames().size());

    // A fixed seed sends the same values in every run, so a failure repeats.
    juce::Random random (99);
    for (auto* p : firstParams)
        p->setValueNotifyingHost (random.nextFloat());
    first->prepareToPlay (48000.0, 512);
    // VST3 hands parameter changes to the processor along with the audio, so blocks must run
    // before the state is read, or it could miss the new values.
    runTone (*first, 2, 512, 2);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 9u);
    second->setStateInformation (state.getData(), (int) state.getSize());

    // The plug-in snaps what the host sent to each parameter's steps: switches and choices
    // land on their nearest step, continuous values move by at most a fine step.
    int moved = 0;
    for (int i = 0; i < firstParams.size(); ++i)
    {
        auto* sent = firstParams[i];
        auto* restored = secondParams[i];
        const auto name = sent->getName (100);
        const int steps = sent->getNumSteps();
        if (steps > 1 && steps <= 12)
        {
            // With 5 steps a sent 0.6 becomes 0.6 * 4 = 2.4, rounds to 2 and is expected back as 2
            // / 4 = 0.5. The test for more than one step also keeps the divisor above zero.
            const auto nearestStep = std::round (sent->getValue() * (float) (steps - 1)) / (float) (steps - 1);
            EXPECT_NEAR (restored->getValue(), nearestStep, 1.0e-4f) << name;
        }
        else
        {
            EXPECT_NEAR (restored->getValue(), sent->getValue(), 0.03f) << name;
        }
        if (std::abs (restored->getValue() - restored->getDefaultValue()) > 1.0e-3f)
            ++moved;
    }
    // Guards against an empty success: if the random values never arrived, two instances resting
    // at their defaults could still agree.
    EXPECT_GT (moved, 60);

    juce::MemoryBlock again;
    second->getStateInformation (again);
    // Compares byte for byte: saving a restored state must give the same block, so repeated saving
    // and loading cannot drift.
    EXPECT_EQ (again, state);
}

// A host stores what it reads back. Switches and choices hold only their steps, so a restored
// state brings back exactly the value the host read before it saved.
TEST (Vst3Host, SwitchesAndChoicesReadBackWhatTheStateHolds)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto params = ownParameters (*plugin);
    const std::tuple<const char*, float, float, float> cases[] = {
        { "Reverb On", 0.905158f, 0.646574f, 1.0f },
        { "Comp On", 0.2f, 0.3f, 0.0f },
        { "EQ Console", 0.51f, 0.99f, 1.0f },
        { "Reverb Type", 0.4f, 0.9f, 1.0f / 3.0f },
        { "Delay Time", 0.33f, 0.02f, 2.0f / 7.0f },
    };
    for (const auto& [name, sent, scrambled, held] : cases)
    {
        SCOPED_TRACE (name);
        juce::AudioProcessorParameter* p = nullptr;
        for (auto* candidate : params)
            if (candidate->getName (100) == name)
                p = candidate;
        ASSERT_NE (p, nullptr);

        p->setValueNotifyingHost (sent);
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        p->setValueNotifyingHost (scrambled);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_NEAR (p->getValue(), held, 1.0e-6f);
    }
}

// The factory presets are the host's program list: choosing one loads it, and a saved session
// brings back both the program and the settings changed after it, without reloading it. (The
// framework's host hears of the plug-in's own changes later, so the loads show in the states.)
TEST (Vst3Host, FactoryPresetsAreTheProgramList)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 22);
    EXPECT_EQ (plugin->getProgramName (0), "Brackwell");
    EXPECT_EQ (plugin->getProgramName (5), "Lo-Fi Tape");
    EXPECT_EQ (plugin->getProgramName (21), "Adlibs - Tremolo Gate");
    EXPECT_EQ (plugin->getCurrentProgram(), 0);

    auto drive = [] (juce::AudioPluginInstance& p) {
        for (auto* param : ownParameters (p))
            if (param->getName (100) == "Drive")
                return param;
        return static_cast<juce::AudioProcessorParameter*> (nullptr);
    };
    ASSERT_NE (drive (*plugin), nullptr);
    auto restoredFrom = [] (juce::AudioPluginInstance& p) {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        auto copy = loadPlugin();
        copy->setStateInformation (state.getData(), (int) state.getSize());
        return copy;
    };

    plugin->setCurrentProgram (5);
    const auto loaded = restoredFrom (*plugin);
    EXPECT_EQ (loaded->getCurrentProgram(), 5);
    EXPECT_EQ (drive (*loaded)->getCurrentValueAsText(), "65.0");

    drive (*plugin)->setValueNotifyingHost (0.125f);
    const auto changed = restoredFrom (*plugin);
    EXPECT_EQ (changed->getCurrentProgram(), 5);
    EXPECT_NEAR (drive (*changed)->getValue(), 0.125f, 1.0e-4f);
}

TEST (Vst3Host, ParameterChangesThroughTheHostReachTheSound)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto params = ownParameters (*plugin);
    // Fetched by position as a host would do it; the name checks below stop the test if the order
    // has changed.
    auto* output = params[1];
    auto* mix = params[42];
    ASSERT_EQ (output->getName (100), "Output");
    ASSERT_EQ (mix->getName (100), "Mix");

    plugin->prepareToPlay (48000.0, 512);
    const auto before = runTone (*plugin, 2, 512, 40);

    output->setValueNotifyingHost (0.0f); // -24 dB
    const auto quieter = runTone (*plugin, 2, 512, 40);
    // The cut is 24 dB, and the limit of 18 leaves room for processing that does not follow the
    // level exactly.
    EXPECT_LT (juce::Decibels::gainToDecibels (quieter) - juce::Decibels::gainToDecibels (before), -18.0f);

    // Output has to go back first, or its cut would still lower the dry level measured next.
    output->setValueNotifyingHost (output->getDefaultValue());
    mix->setValueNotifyingHost (0.0f); // dry only: the tone passes at its own level
    const auto dry = runTone (*plugin, 2, 512, 40);
    // A sine of peak 0.25 has an RMS of about 0.177. A block of 512 samples holds just over four
    // periods of about 126 samples, not a whole number, which the tolerance also covers.
    EXPECT_NEAR (dry, 0.25f / std::sqrt (2.0f), 0.02f);
    plugin->releaseResources();
}

TEST (Vst3Host, ManyPrepareProcessReleaseCyclesAtDifferentRatesAndSizes)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const int sizes[] = { 16, 64, 256, 512, 1024, 4096 };
    for (int cycle = 0; cycle < 36; ++cycle)
    {
        const auto rate = rates[cycle % 6];
        // The size index shifts by one after every six cycles, so the 36 cycles meet each pairing
        // of rate and size once: cycle 0 takes 22050 Hz with 16 samples, cycle 6 the same rate
        // with 64. Without the shift only six pairs would occur.
        const auto size = sizes[(cycle + cycle / 6) % 6];
        SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (size) + " samples");

        plugin->setRateAndBufferSizeDetails (rate, size);
        plugin->prepareToPlay (rate, size);
        const auto level = runTone (*plugin, 2, size, 4);
        EXPECT_TRUE (std::isfinite (level));
        // Hosts may hand over fewer samples than they prepared for.
        EXPECT_TRUE (std::isfinite (runTone (*plugin, 2, juce::jmax (1, size / 3), 2)));
        plugin->releaseResources();
    }
}

TEST (Vst3Host, MonoAndStereoLayoutsProcess)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // Going back to mono tests the switch in both directions on one instance. Resources are
    // released at the end of each pass, so the layout changes only while the plug-in is not
    // prepared.
    for (int channels : { 1, 2, 1 })
    {
        SCOPED_TRACE (channels);
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        EXPECT_EQ (plugin->getTotalNumInputChannels(), channels);
        EXPECT_EQ (plugin->getTotalNumOutputChannels(), channels);

        plugin->prepareToPlay (44100.0, 256);
        const auto level = runTone (*plugin, channels, 256, 20);
        EXPECT_TRUE (std::isfinite (level));
        EXPECT_GT (level, 0.0f);
        plugin->releaseResources();
    }
}

TEST (Vst3Host, EditorCreatedAndDestroyedTwentyTimesHeadless)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    plugin->prepareToPlay (48000.0, 512);

    for (int i = 0; i < 20; ++i)
    {
        // The pointer owns the editor and deletes it at the end of each pass. Otherwise
        // createEditorIfNeeded would hand back the one still open instead of building another.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << i;
        EXPECT_GT (editor->getWidth(), 0);
        // Audio runs while the editor is open, so both are alive together in each pass.
        EXPECT_TRUE (std::isfinite (runTone (*plugin, 2, 512, 2)));
    }
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    plugin->releaseResources();
}


namespace juce
{
// The framework's own step of its message loop on Linux.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

#if JUCE_LINUX
namespace
{
bool haveDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (5);
    }
}

// A host's audio thread: blocks of a tone for as long as it lives.
struct AudioRunning
{
    explicit AudioRunning (juce::AudioPluginInstance& p, int channels) : plugin (p), buffer (channels, 256)
    {
        thread = std::thread ([this] {
            juce::MidiBuffer midi;
            for (int k = 0; ! stop.load(); ++k)
            {
                fillTone (buffer, k * 256);
                plugin.processBlock (buffer, midi);
                if (! allFinite (buffer))
                    finite = false;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }
    ~AudioRunning()
    {
        stop = true;
        thread.join();
    }

    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> stop { false }, finite { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

// The editor as a host shows it: in a window of the host's own.
std::unique_ptr<juce::AudioProcessorEditor> openInWindow (juce::AudioPluginInstance& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor != nullptr)
    {
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpFor (300);
    }
    return editor;
}
} // namespace

// Needs a display; skipped without one. The Vst3Host.WithDisplay test runs it under a virtual
// X server of its own.
TEST (Vst3HostWindow, SizesOpenCloseCyclesAndReopeningWhileAudioRuns)
{
    if (! haveDisplay())
    {
        if (std::getenv ("CORVANE_TEST_REQUIRE_DISPLAY") != nullptr)
            FAIL() << "no display";
        GTEST_SKIP() << "no display";
    }

    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels == 1 ? "mono" : "stereo");
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        plugin->prepareToPlay (48000.0, 256);

        std::unique_ptr<AudioRunning> audio (new AudioRunning (*plugin, channels));
        auto editor = openInWindow (*plugin);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1200);
        EXPECT_EQ (editor->getHeight(), 640);

        // The plug-in answers a host's sizes with its own shape and limits.
        struct Case
        {
            int w, h, expectedW, expectedH;
        };
        for (auto c : { Case { 1750, 700, 1313, 700 }, Case { 900, 900, 900, 480 }, Case { 600, 300, 900, 480 }, Case { 4000, 3000, 2400, 1280 },
                        Case { 1425, 760, 1425, 760 } })
        {
            editor->setSize (c.w, c.h);
            pumpFor (100);
            EXPECT_NEAR (editor->getWidth(), c.expectedW, 1) << c.w << " x " << c.h;
            EXPECT_NEAR (editor->getHeight(), c.expectedH, 1) << c.w << " x " << c.h;
        }

        // It reopens at the size it had, and a state saved with the editor open carries it.
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        editor.reset();
        editor = openInWindow (*plugin);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1425);
        EXPECT_EQ (editor->getHeight(), 760);

        auto other = loadPlugin();
        ASSERT_NE (other, nullptr);
        other->setStateInformation (state.getData(), (int) state.getSize());
        auto otherEditor = openInWindow (*other); // both open at once
        ASSERT_NE (otherEditor, nullptr);
        EXPECT_EQ (otherEditor->getWidth(), 1425);
        EXPECT_EQ (otherEditor->getHeight(), 760);
        otherEditor.reset();
        other.reset(); // removed with its editor just closed

        editor.reset();
        for (int cycle = 0; cycle < 50; ++cycle)
        {
            std::unique_ptr<juce::AudioProcessorEditor> e (plugin->createEditorIfNeeded());
            ASSERT_NE (e, nullptr) << cycle;
            e->addToDesktop (0);
            e->setVisible (true);
            pumpFor (10);
        }
        const int blocksBefore = audio->blocks.load();
        pumpFor (100);
        EXPECT_GT (audio->blocks.load(), blocksBefore);
        EXPECT_TRUE (audio->finite.load());
        audio.reset();
        plugin->releaseResources();
    }
}
#endif

// The plug-in keeps its presets and settings under the home folder: each run gets one of its
// own, removed afterwards, so test programs running at once never share one. Headless: a display
// name no server holds. Without DISPLAY the framework opens ":0", which may be another test's
// virtual server, and Xlib ends the process when that one goes.
int main (int argc, char** argv)
{
#if JUCE_WINDOWS
    // Windows takes the documents folder from the shell, not from the environment: under Wine
    // the prefix of the run is the test's own, and so is the run's virtual display.
    for (const char* name : { "CORVANE_SET", "CORVANE_PRESET", "CORVANE_OPEN_FX" })
        _putenv_s (name, "");
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
#else
    const char* base = std::getenv ("TMPDIR");
    std::string root = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/corvane-host-test-XXXXXX";
    if (mkdtemp (root.data()) == nullptr)
    {
        std::perror ("cannot create the test's home folder");
        return 1;
    }
    const juce::File home (root);
    home.getChildFile ("Documents").createDirectory();
    setenv ("HOME", root.c_str(), 1);
    setenv ("XDG_DOCUMENTS_DIR", (root + "/Documents").c_str(), 1);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "CORVANE_SET", "CORVANE_PRESET", "CORVANE_OPEN_FX" })
        unsetenv (name);
    // Tests that need a display get the virtual one their runner started.
    if (std::getenv ("CORVANE_TEST_REQUIRE_DISPLAY") == nullptr)
        setenv ("DISPLAY", "none", 1);

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
#endif
}
