// Every factory preset and seeded random settings through every rate, block size and channel
// count, with hostile signals and parameter changes between blocks. The suite runs one
// diagonal of the matrix briefly; CORVANE_SOAK=1 (`make soak`) runs all of it for longer.
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "plugin/CorvaneProcessor.h"
#include "tools/heap/HeapCounter.h"

using namespace corvane;

namespace
{
constexpr double sampleRates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr int preparedBlock = 512;
constexpr int blockSizes[] = { 1, 7, 64, 512, 4 * preparedBlock };
constexpr int numRandomSettings = 4;

bool isLongSoak()
{
    return juce::SystemStats::getEnvironmentVariable ("CORVANE_SOAK", {}).getIntValue() > 0;
}

bool countsAllocations()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

using TempoHead = test::TempoPlayHead;

// A factory preset by name, or (empty name) random settings from a seed.
struct Setting
{
    juce::String preset;
    int seed = 0;
};

std::vector<Setting> allSettings()
{
    std::vector<Setting> settings;
    for (const auto& p : getFactoryPresets())
        settings.push_back ({ p.name, 0 });
    for (int seed = 1; seed <= numRandomSettings; ++seed)
        settings.push_back ({ {}, seed });
    return settings;
}

std::unique_ptr<CorvaneProcessor> makeProcessor (double rate, int channels, TempoHead& head)
{
    auto p = std::make_unique<CorvaneProcessor>();
    p->setPlayConfigDetails (channels, channels, rate, preparedBlock);
    p->setPlayHead (&head);
    p->prepareToPlay (rate, preparedBlock);
    return p;
}

void setParameter (CorvaneProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getValueTreeState().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Segments of a tenth of a second: loud noise, silence, impulses, full-scale square.
void fillHostile (juce::AudioBuffer<float>& b, double rate, juce::int64 start, juce::Random& r)
{
    const auto segment = (juce::int64) (rate / 10.0);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const auto t = start + i;
        float v = 0.0f;
        switch ((t / segment) % 4)
        {
            case 0: v = 2.0f * r.nextFloat() - 1.0f; break;
            case 1: v = 0.0f; break;
            case 2: v = (t % 997) == 0 ? 1.0f : 0.0f; break;
            default: v = (t / 50) % 2 == 0 ? 1.0f : -1.0f; break;
        }
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            b.setSample (ch, i, ch == 0 ? v : -v);
    }
}

// Runs one setting at one rate, block size and channel count; a failure names the case.
void soak (const Setting& setting, double rate, int blockSize, int channels, double seconds)
{
    const auto label = (setting.preset.isNotEmpty() ? setting.preset : "random " + juce::String (setting.seed))
                       + " at " + juce::String (rate) + " Hz, blocks of " + juce::String (blockSize) + ", "
                       + juce::String (channels) + " channel(s)";
    SCOPED_TRACE (label.toStdString());

    TempoHead head;
    auto p = makeProcessor (rate, channels, head);
    juce::Random r (setting.seed * 7919 + blockSize * 31 + (int) rate + channels);
    const auto& params = p->getParameters();

    if (setting.preset.isNotEmpty())
        p->getPresetManager().loadPreset (setting.preset);
    else
        for (auto* param : params)
            param->setValueNotifyingHost (r.nextFloat());

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const auto total = (juce::int64) (seconds * rate);
    const int changeEvery = juce::jmax (1, 1024 / blockSize);
    size_t allocations = 0;

    juce::int64 done = 0;
    for (int block = 0; done < total; ++block, done += blockSize)
    {
        if (block % changeEvery == 0)
        {
            for (int k = r.nextInt (4); --k >= 0;)
                params[r.nextInt (params.size())]->setValueNotifyingHost (r.nextFloat());
            head.bpm = 30.0 + 270.0 * r.nextDouble();
        }

        fillHostile (buffer, rate, done, r);
        {
            HeapCounter counter;
            p->processBlock (buffer, midi);
            allocations += counter.allocations();
        }

        if (! test::allFinite (buffer))
        {
            ADD_FAILURE() << "non-finite output in block " << block;
            return;
        }
    }

    if (countsAllocations())
    {
        EXPECT_EQ (allocations, 0u);
    }
}

class Soak : public ::testing::TestWithParam<Setting>
{
};
} // namespace

TEST_P (Soak, FiniteAndAllocationFreeAcrossRatesBlocksAndLayouts)
{
    const auto settings = allSettings();
    const auto index = (int) std::distance (settings.begin(), std::find_if (settings.begin(), settings.end(), [&] (const Setting& s) {
                                                return s.preset == GetParam().preset && s.seed == GetParam().seed;
                                            }));

    if (isLongSoak())
    {
        for (double rate : sampleRates)
            for (int blockSize : blockSizes)
                for (int channels : { 1, 2 })
                    soak (GetParam(), rate, blockSize, channels, 6.0);
        return;
    }

    // One case per setting; over all settings the diagonal covers every rate with every
    // block size, in both layouts.
    const auto rate = sampleRates[index % 5];
    const auto blockSize = blockSizes[(index + index / 5) % 5];
    soak (GetParam(), rate, blockSize, 1 + index % 2, 0.5);
}

INSTANTIATE_TEST_SUITE_P (AllSettings, Soak, ::testing::ValuesIn (allSettings()), [] (const auto& testInfo) {
    const auto& s = testInfo.param;
    auto name = s.preset.isNotEmpty() ? s.preset : "Random" + juce::String (s.seed);
    return name.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789").toStdString();
});

// With every feedback at the top of its travel and the delay repeating every 50 ms, the tail
// after the input stops still dies away: it never swells and ends far below where it began.
TEST (Soak, FeedbackAtTheTopOfItsTravelStillDecays)
{
    const double rate = 48000.0;
    const int windowLength = (int) (rate / 4);
    const double tailSeconds = isLongSoak() ? 12.0 : 6.0;

    for (const auto& preset : getFactoryPresets())
    {
        SCOPED_TRACE (preset.name.toStdString());
        TempoHead head;
        head.bpm = 300.0;
        auto p = makeProcessor (rate, 2, head);
        p->getPresetManager().loadPreset (preset.name);

        const auto& beats = delayDivisionBeats();
        setParameter (*p, "dlyOn", 1.0f);
        setParameter (*p, "dlyReturn", juce::jmax (5.0f, p->getValueTreeState().getRawParameterValue ("dlyReturn")->load()));
        setParameter (*p, "dlyTime", (float) std::distance (beats.begin(), std::min_element (beats.begin(), beats.end())));
        for (auto id : { "dlyFeedback", "fxFlangerFeedback", "fxPhaserFeedback", "fxChorusFeedback" })
            setParameter (*p, id, 1000.0f); // clamps to each one's top

        juce::AudioBuffer<float> buffer (2, preparedBlock);
        juce::MidiBuffer midi;
        for (int k = 0; k < (int) rate / preparedBlock; ++k)
        {
            test::fillNoise (buffer, 0.9f, k);
            p->processBlock (buffer, midi);
        }

        // RMS of successive quarter-second windows of the tail.
        std::vector<float> windows;
        juce::AudioBuffer<float> window (2, windowLength);
        const int numWindows = (int) (tailSeconds * 4);
        for (int w = 0; w < numWindows; ++w)
        {
            window.clear();
            for (int start = 0; start < windowLength; start += preparedBlock)
            {
                juce::AudioBuffer<float> slice (window.getArrayOfWritePointers(), 2, start, juce::jmin (preparedBlock, windowLength - start));
                p->processBlock (slice, midi);
            }
            ASSERT_TRUE (test::allFinite (window)) << "window " << w;
            windows.push_back (juce::jmax (test::rms (window, 0, 0, windowLength), test::rms (window, 1, 0, windowLength)));
        }

        const auto first = windows.front();
        ASSERT_GT (first, 0.0f);
        for (size_t w = 1; w < windows.size(); ++w)
            EXPECT_LE (windows[w], first * 1.5f) << "the tail swells in window " << w;
        EXPECT_LT (test::toDb (windows.back()) - test::toDb (first), -20.0f);
    }
}
