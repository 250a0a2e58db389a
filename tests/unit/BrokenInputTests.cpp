#include <gtest/gtest.h>

#include <limits>

#include "ProcessorHelpers.h"
#include "TestHelpers.h"
#include "plugin/CorvaneProcessor.h"
#include "tools/heap/HeapCounter.h"

using namespace corvane;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

// Every stage that keeps state engaged, the sends and the feedback ones loud.
const char* const everythingOn = "comp=70,deess=100,drive=80,tone=80,chorus=60,shortVerb=60,revReturn=8,revDecay=8,"
                                 "dlyReturn=8,dlyFeedback=90,body=6,mud=-6,presence=6,air=6,eqConsole=1,lowCut=100,highCut=9000,"
                                 "fxFlangerOn=1,fxChorusOn=1,fxPhaserOn=1,fxTremOn=1,fxWidenOn=1,fxDoublerOn=1,fxCrushOn=1";

struct Run
{
    std::vector<float> peaks; // of each block after the broken one
    bool brokenBlockSilent = false;
    float meterAfterBrokenBlock = 0.0f;
    int faults = 0;
};

// One second of noise, one block made by `spoil`, then `seconds` more of noise.
Run run (const char* settings, int channels, const std::function<void (juce::AudioBuffer<float>&)>& spoil, double seconds = 3.0)
{
    CorvaneProcessor p;
    if (*settings != 0)
        CorvaneProcessor::applyParameterText (p.getValueTreeState(), settings);
    p.setPlayConfigDetails (channels, channels, rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> b (channels, blockSize);
    juce::MidiBuffer midi;
    Run r;
    const int before = (int) (rate / blockSize), after = (int) (seconds * rate / blockSize);
    for (int k = 0; k < before + 1 + after; ++k)
    {
        test::fillNoise (b, 0.5f, k);
        if (k == before)
        {
            spoil (b);
            p.getRunner().getMeters().outputPeak.store (0.0f);
        }
        p.processBlock (b, midi);
        if (k == before)
        {
            r.brokenBlockSilent = b.getMagnitude (0, blockSize) == 0.0f && b.getMagnitude (channels - 1, 0, blockSize) == 0.0f;
            r.meterAfterBrokenBlock = p.getRunner().getMeters().outputPeak.load();
        }
        else if (k > before)
        {
            float peak = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    peak = std::isfinite (b.getSample (ch, i)) ? juce::jmax (peak, std::abs (b.getSample (ch, i)))
                                                               : std::numeric_limits<float>::infinity();
            r.peaks.push_back (peak);
        }
    }
    r.faults = p.getRunner().getFaultCount();
    return r;
}

float maxOf (const std::vector<float>& v, size_t from = 0)
{
    float m = 0.0f;
    for (size_t i = from; i < v.size(); ++i)
        m = juce::jmax (m, v[i]);
    return m;
}
} // namespace

// A broken upstream plug-in or an uninitialised buffer hands the chain one bad block: that block
// comes out silent, the meter shows the fault, and the chain plays on as if it had been silence.
TEST (BrokenInput, OneBadBlockIsSilencedAndEveryStageRecovers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::function<void (juce::AudioBuffer<float>&)> spoil;
    };
    const auto fill = [] (float v) {
        return [v] (juce::AudioBuffer<float>& b) {
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                juce::FloatVectorOperations::fill (b.getWritePointer (ch), v, b.getNumSamples());
        };
    };
    const auto one = [] (float v, int at) { return [v, at] (juce::AudioBuffer<float>& b) { b.setSample (b.getNumChannels() - 1, at, v); }; };
    const Case cases[] = {
        { "one NaN sample", one (nan, 17) },
        { "one NaN in the scalar tail", one (nan, blockSize - 1) },
        { "one infinite sample", one (-inf, 3) },
        { "a block of +inf", fill (inf) },
        { "a block of -inf", fill (-inf) },
        { "a block of the largest float", fill (3.4e38f) },
        { "a block of minus the largest float", fill (-3.4e38f) },
        { "one sample at 1e30", one (1.0e30f, 100) },
    };

    for (int channels : { 1, 2 })
        for (const char* settings : { "", everythingOn }) // the start preset, Brackwell, and everything
        {
            const auto clean = run (settings, channels, [] (auto& b) { b.clear(); });
            ASSERT_EQ (clean.faults, 0);
            const float cleanPeak = maxOf (clean.peaks);
            for (const auto& c : cases)
            {
                SCOPED_TRACE (testing::Message() << c.name << ", " << channels << " channel(s), " << (*settings ? "everything on" : "Brackwell"));
                const auto r = run (settings, channels, c.spoil);
                EXPECT_TRUE (r.brokenBlockSilent);
                EXPECT_EQ (r.meterAfterBrokenBlock, std::numeric_limits<float>::infinity());
                EXPECT_EQ (r.faults, 1);
                // Every later block finite and as loud as the run whose bad block was silence.
                EXPECT_LE (maxOf (r.peaks), 1.5f * cleanPeak);
                EXPECT_GE (maxOf (r.peaks, r.peaks.size() / 2), 0.5f * maxOf (clean.peaks, clean.peaks.size() / 2));
            }
        }
}

// A block loud enough to leave the range only inside the chain (here through the output gain)
// is refused at the output, and the stages that heard it are cleared: no tail of it follows.
TEST (BrokenInput, ABlockThatLeavesTheRangeInsideClearsTheTails)
{
    const char* loudOut = "drive=0,comp=0,output=24,revReturn=8,revDecay=8,dlyReturn=8,dlyFeedback=90";
    const auto quiet = [] (juce::AudioBuffer<float>& b) { b.clear(); };
    const auto huge = [] (juce::AudioBuffer<float>& b) { test::fillNoise (b, 0.5f * VocalChain::faultLevel, 7); };
    const auto clean = run (loudOut, 2, quiet, 2.0);
    const auto r = run (loudOut, 2, huge, 2.0);
    EXPECT_TRUE (r.brokenBlockSilent);
    EXPECT_EQ (r.faults, 1);
    EXPECT_LE (maxOf (r.peaks), 1.5f * maxOf (clean.peaks));
}

// Hosts that keep sending bad blocks get silence for each, with no fault carried into the next
// good one; and none of it allocates.
TEST (BrokenInput, BadBlocksInARowThenGoodOnes)
{
    CorvaneProcessor p;
    CorvaneProcessor::applyParameterText (p.getValueTreeState(), everythingOn);
    p.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> b (2, blockSize);
    juce::MidiBuffer midi;
    size_t allocations = 0;
    for (int k = 0; k < 300; ++k)
    {
        test::fillNoise (b, 0.5f, k);
        const bool bad = k >= 100 && k < 200;
        if (bad)
            b.setSample (k % 2, k % blockSize, std::numeric_limits<float>::quiet_NaN());
        {
            HeapCounter counter;
            p.processBlock (b, midi);
            allocations += counter.allocations();
        }
        ASSERT_TRUE (test::allFinite (b)) << k;
        if (bad)
        {
            ASSERT_EQ (b.getMagnitude (0, blockSize), 0.0f) << k;
        }
    }
    EXPECT_EQ (p.getRunner().getFaultCount(), 100);
#if ! (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)) // the sanitizer owns the allocator
    EXPECT_EQ (allocations, 0u);
#endif
    EXPECT_GT (b.getRMSLevel (0, 0, blockSize), 0.01f);
}
