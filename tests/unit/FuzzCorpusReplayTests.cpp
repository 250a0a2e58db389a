// Every seed of the fuzz corpora (and every crash input saved beside them) goes through the
// same check the harness runs.
#include <gtest/gtest.h>

#include "fuzz/AudioInputCheck.h"
#include "fuzz/RenderArgumentsCheck.h"

using namespace corvane;

namespace
{
using Check = juce::String (*) (fuzz::FuzzTarget&, const void*, size_t);

struct Corpus
{
    const char* folder;
    Check check;
};

const Corpus corpora[] = {
    { "state", fuzz::checkStateBytes },
    { "preset-file", fuzz::checkPresetFileText },
    { "parameter-text", fuzz::checkParameterText },
    { "render-arguments", fuzz::checkRenderArguments },
    { "audio-input", fuzz::checkAudioInput },
};

juce::File corpusRoot()
{
    // With a compiler cache the file name is relative to the folder the test program is built
    // in, not to wherever it runs from.
    const juce::String source (__FILE__);
    const auto file = juce::File::isAbsolutePath (source)
                          ? juce::File (source)
                          : juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (source);
    return file.getParentDirectory().getSiblingFile ("fuzz").getChildFile ("corpus");
}
} // namespace

class FuzzCorpusReplay : public ::testing::TestWithParam<Corpus>
{
};

TEST_P (FuzzCorpusReplay, EverySeedKeepsTheInvariants)
{
    const auto folder = corpusRoot().getChildFile (GetParam().folder);
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty()) << folder.getFullPathName();

    fuzz::FuzzTarget target;
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        EXPECT_EQ (GetParam().check (target, bytes.getData(), bytes.getSize()), juce::String())
            << file.getFileName();
    }
}

INSTANTIATE_TEST_SUITE_P (Seeds, FuzzCorpusReplay, ::testing::ValuesIn (corpora),
                          [] (const auto& testInfo) { return juce::String (testInfo.param.folder).removeCharacters ("-").toStdString(); });
