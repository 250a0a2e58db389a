#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // Tests never touch the real user's documents or settings.
    if (std::getenv ("CORVANE_TEST_KEEP_HOME") == nullptr)
    {
        auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("corvane-test-home-" + juce::String (juce::Time::getCurrentTime().toMilliseconds()) + "-" + juce::String (juce::Random::getSystemRandom().nextInt()));
        home.getChildFile ("Documents").createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
    }
    unsetenv ("CORVANE_SET");
    unsetenv ("CORVANE_PRESET");
    unsetenv ("CORVANE_OPEN_FX");

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
