#include <gtest/gtest.h>

#include "ProcessorHelpers.h"
#include "TestHelpers.h"
#include "engine/TempoSync.h"

#include <limits>

using namespace corvane;

// Whatever tempo the host reports, every synced stage must render exactly what the
// sanitised tempo gives, and nothing non-finite.
TEST (HostTempo, BadHostTempoThroughEverySyncedStage)
{
    auto render = [] (double hostBpm, double& reported) {
        CorvaneProcessor p;
        for (const char* id : { "revOn", "revSync", "dlyOn", "fxFlangerOn", "fxFlangerSync", "fxChorusOn", "fxChorusSync",
                                "fxPhaserOn", "fxPhaserSync", "fxTremOn", "fxTremSync" })
            test::setValue (p, id, 1.0f);
        test::setValue (p, "revPreDelay", 80.0f);
        test::setValue (p, "revReturn", 5.0f);
        test::setValue (p, "dlyReturn", 5.0f);

        test::TempoPlayHead head (hostBpm);
        p.setPlayHead (&head);
        p.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> out (2, 256 * 40);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        for (int k = 0; k < 40; ++k)
        {
            test::fillSine (block, 48000.0, 220.0, 0.5f, k * 256);
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, k * 256, block, ch, 0, 256);
        }
        reported = p.getTempo();
        p.setPlayHead (nullptr);
        return out;
    };

    double reported = 0.0;
    const auto slowest = render (30.0, reported);
    const auto fastest = render (300.0, reported);
    ASSERT_TRUE (test::allFinite (slowest));

    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const juce::AudioBuffer<float>*> cases[] {
        { std::numeric_limits<double>::quiet_NaN(), &slowest },
        { inf, &slowest },
        { -inf, &slowest },
        { 0.0, &slowest },
        { -90.0, &slowest },
        { 1.0e300, &fastest },
    };
    for (const auto& [bpm, expected] : cases)
    {
        const auto got = render (bpm, reported);
        EXPECT_EQ (reported, sanitiseTempo (bpm)) << bpm;
        bool same = true;
        for (int ch = 0; ch < 2 && same; ++ch)
            for (int i = 0; i < got.getNumSamples() && same; ++i)
                same = got.getSample (ch, i) == expected->getSample (ch, i);
        EXPECT_TRUE (same) << "host tempo " << bpm;
    }
}
