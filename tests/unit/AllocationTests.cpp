#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/VocalChain.h"
#include "plugin/CorvaneProcessor.h"
#include "tools/heap/HeapCounter.h"

using namespace corvane;

namespace
{
using TempoHead = test::TempoPlayHead;

// Moves every parameter to a random point of its travel; switches flip often.
void randomise (CorvaneProcessor& p, juce::Random& r)
{
    for (auto* param : p.getParameters())
        param->setValue (r.nextFloat());
}
} // namespace

TEST (AudioThread, NoAllocationWhileEveryParameterIsSweptBlockByBlock)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer owns the allocator";
#endif
    for (int channels : { 1, 2 })
    {
        CorvaneProcessor p;
        if (channels == 1)
            p.setPlayConfigDetails (1, 1, 48000, 256);
        TempoHead head;
        p.setPlayHead (&head);
        p.prepareToPlay (48000, 256);

        juce::Random r (42 + channels);
        juce::AudioBuffer<float> b (channels, 256);
        juce::MidiBuffer midi;
        size_t allocations = 0, releases = 0;

        for (int block = 0; block < 600; ++block)
        {
            if (block % 3 == 0)
                randomise (p, r);
            head.bpm = 20.0 + 400.0 * r.nextDouble();
            test::fillNoise (b, block % 50 < 25 ? 0.7f : 0.0f, block);

            HeapCounter counter;
            p.processBlock (b, midi);
            allocations += counter.allocations();
            releases += counter.releases();
        }
        EXPECT_EQ (allocations, 0u) << channels << " channel(s)";
        EXPECT_EQ (releases, 0u) << channels << " channel(s)";
        EXPECT_TRUE (test::allFinite (b));
        p.setPlayHead (nullptr);
    }
}

// Every row of the parameter table, one at a time, through its whole travel on a chain with
// every stage and rack effect engaged: each value a setting can take reaches the stage that
// reads it, including the coefficient rebuilds, the switches turning stages off and on,
// out-of-range choice indices and tempos the host may report. Driven by the table, so a new
// parameter or effect is swept without touching this test.
TEST (AudioThread, NoStageOrRackEffectAllocatesAcrossTheTravelOfEveryParameter)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer owns the allocator";
#endif
    const auto& table = parameterTable();

    // Everything on: each switch on (sync, ping-pong, lo-fi and console too), each amount at
    // 60 % of its travel, each choice at its default.
    ChainSettings engaged;
    for (const auto& row : table)
        row.field.write (engaged, row.kind == ParamKind::toggle   ? 1.0f
                                  : row.kind == ParamKind::choice ? row.defaultValue
                                                                  : row.start + 0.6f * (row.end - row.start));

    auto valuesOf = [] (const ParameterInfo& row) {
        if (row.kind == ParamKind::toggle)
            return std::vector<float> { 0.0f, 1.0f };
        if (row.kind == ParamKind::choice)
        {
            std::vector<float> indices { -1.0f };
            for (int i = 0; i <= choiceNames (row.list).size(); ++i)
                indices.push_back ((float) i);
            return indices;
        }
        return std::vector<float> { row.start, row.end, row.start + 0.37f * (row.end - row.start), row.defaultValue };
    };

    struct Layout
    {
        int channels, preparedSize, hostBlock;
    };
    // Mono; stereo with host blocks twice the prepared size (run in slices); an odd size.
    for (const auto& layout : { Layout { 1, 256, 256 }, Layout { 2, 256, 512 }, Layout { 2, 256, 37 } })
    {
        SCOPED_TRACE (testing::Message() << layout.channels << " channel(s), blocks of " << layout.hostBlock);
        auto chain = std::make_unique<VocalChain>();
        chain->prepare (48000.0, layout.preparedSize);
        juce::AudioBuffer<float> b (layout.channels, layout.hostBlock);
        int start = 0;
        auto run = [&] (const ChainSettings& s, const char* what) {
            for (int k = 0; k < 2; ++k, start += layout.hostBlock)
            {
                test::fillNoise (b, start % 4096 < 3072 ? 0.8f : 0.0f, start);
                HeapCounter counter;
                chain->process (b, s);
                EXPECT_EQ (counter.allocations(), 0u) << what;
                EXPECT_EQ (counter.releases(), 0u) << what;
            }
        };

        auto s = engaged;
        for (const auto& row : table)
        {
            for (float value : valuesOf (row))
            {
                row.field.write (s, value);
                run (s, row.id);
            }
            row.field.write (s, row.field.read (engaged));
        }
        for (double bpm : { 0.0, 20.0, 30.0, 97.3, 300.0, 400.0, 120.0 })
        {
            s.bpm = bpm;
            run (s, "tempo");
        }
        EXPECT_TRUE (test::allFinite (b));
    }
}

TEST (AudioThread, OversizeBlockRunsInPreparedSlicesWithoutAllocating)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer owns the allocator";
#endif
    CorvaneProcessor whole, sliced;
    for (auto* p : { &whole, &sliced })
    {
        CorvaneProcessor::applyParameterText (p->getValueTreeState(), "comp=80,lowCut=120,highCut=9000,mix=70,input=3");
        p->prepareToPlay (44100, 128);
    }

    juce::AudioBuffer<float> big (2, 1000);
    test::fillNoise (big, 0.5f);
    juce::AudioBuffer<float> reference;
    reference.makeCopyOf (big);
    juce::MidiBuffer midi;

    {
        HeapCounter counter;
        whole.processBlock (big, midi);
        EXPECT_EQ (counter.allocations(), 0u);
    }

    for (int start = 0; start < 1000; start += 128)
    {
        const int n = juce::jmin (128, 1000 - start);
        juce::AudioBuffer<float> part (reference.getArrayOfWritePointers(), 2, start, n);
        sliced.processBlock (part, midi);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (big.getSample (ch, i), reference.getSample (ch, i)) << ch << " " << i;
}

TEST (AudioThread, PrepareAgainAtAnyRateAndBlockSize)
{
    CorvaneProcessor p;
    CorvaneProcessor::applyParameterText (p.getValueTreeState(), "comp=60,revReturn=5,dlyReturn=5,shortVerb=50,chorus=50,drive=50,deess=50");
    juce::MidiBuffer midi;
    const std::pair<double, int> configs[] = { { 44100, 512 }, { 96000, 64 }, { 8000, 1 }, { 384000, 4096 }, { 48000, 0 }, { 22050, 37 } };
    for (auto [rate, block] : configs)
    {
        p.prepareToPlay (rate, block);
        EXPECT_DOUBLE_EQ (p.getRunner().getSampleRate(), rate);
        juce::AudioBuffer<float> b (2, juce::jmax (1, block) * 3 + 5);
        test::fillNoise (b, 0.5f);
        p.processBlock (b, midi);
        EXPECT_TRUE (test::allFinite (b)) << rate << " " << block;
    }
}
