// Loads the built bundle as a host would, through the framework's VST3 hosting.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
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

const char* const firstNames[] = { "Input", "Output", "Comp", "Comp On", "EQ On", "Color On", "Reverb On", "Delay On",
                                   "De-Ess On", "Chorus On", "Saturation On", "Short Verb On", "EQ Console" };
} // namespace

TEST (Vst3Host, DescribesThePlugin)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (CORVANE_VST3_PATH).getFullPathName());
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

    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 88); // ours, then the wrapper's own bypass
    for (size_t i = 0; i < std::size (firstNames); ++i)
        EXPECT_EQ (params[(int) i]->getName (100), firstNames[i]) << i;
    EXPECT_EQ (params[25]->getName (100), "De-Ess");
    EXPECT_EQ (params[21]->getName (100), "EQ Low Mid On");
    EXPECT_EQ (params[31]->getName (100), "Reverb Pre-Delay");
    EXPECT_EQ (params[86]->getName (100), "Bitcrush Mix");
    EXPECT_EQ (params[87]->getName (100), "Bypass");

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

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
