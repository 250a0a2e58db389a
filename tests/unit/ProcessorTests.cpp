/*
 * Checks the plugin processor from the outside, as a host would drive it: programs, bus layouts,
 * blocks of audio, tempo, and parameter values set through text. Most tests build their own
 * CorvaneProcessor, change it through its public calls and read parameters back through one small
 * helper in plain units. The audio tests call prepareToPlay before processBlock, and processBlock
 * works in place on the buffer it is given. One test depends on state shared by the whole process,
 * so it resets that state and cleans up the environment itself.
 */
#include <gtest/gtest.h>

#include "presets/FactoryPresets.h"

#include <cstring>
#include <functional>
#include <vector>

#include "TestHelpers.h"
#include "plugin/CorvaneProcessor.h"

using namespace corvane;

namespace
{
using Set = juce::AudioChannelSet;

// Builds a layout with exactly one input bus and one output bus, so each case below differs only
// in its channel sets.
juce::AudioProcessor::BusesLayout layout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

// A play head the test can change between blocks. It tells apart two kinds of missing tempo: with
// hasPosition false there is no position at all, and with bpm empty there is a position that
// carries no tempo.
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<double> bpm;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

// Reads the plain value, not the 0 to 1 one, so drive reads as 65 rather than 0.65. The id must
// exist, because the lookup gives a null pointer for an unknown one.
float value (CorvaneProcessor& p, const char* id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}
} // namespace

TEST (Processor, IdentityAndPrograms)
{
    CorvaneProcessor p;
    EXPECT_EQ (p.getName(), "Corvane");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 8.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
}

// The programs are the factory presets: choosing one loads it, the current one is found by
// name, and a user preset or a name out of range leaves the choice at the first.
TEST (Processor, ProgramsAreTheFactoryPresets)
{
    CorvaneProcessor p;
    const auto& presets = getFactoryPresets();
    // The count is fixed on purpose. When a preset is added, the 22 used below as the first index
    // out of range has to move with it.
    ASSERT_EQ (p.getNumPrograms(), 22);
    for (int i = 0; i < p.getNumPrograms(); ++i)
        EXPECT_EQ (p.getProgramName (i), presets[(size_t) i].name) << i;
    EXPECT_EQ (p.getProgramName (22), "");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Brackwell");

    p.setCurrentProgram (5);
    EXPECT_EQ (p.getProgramName (5), "Lo-Fi Tape");
    EXPECT_EQ (p.getPresetManager().getCurrentPresetName(), "Lo-Fi Tape");
    EXPECT_FLOAT_EQ (value (p, "drive"), 65.0f);
    EXPECT_EQ (p.getCurrentProgram(), 5);

    // Both indices lie just outside 0 to 21. They are ignored rather than clamped, so program 5
    // stays chosen.
    p.setCurrentProgram (-1);
    p.setCurrentProgram (22);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    p.getPresetManager().setCurrentPresetName ("My Take");
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

// Input and output must have the same set, and that set must be mono or stereo. Matching alone is
// not enough, as the three and four channel cases show, and a disabled input is refused too.
TEST (Processor, AcceptsOnlyMatchingMonoOrStereo)
{
    CorvaneProcessor p;
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::createLCR(), Set::createLCR())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::quadraphonic(), Set::quadraphonic())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));
}

TEST (Processor, ClearsOutputsWithoutInputAndIgnoresEmptyBlocks)
{
    CorvaneProcessor p;
    ASSERT_TRUE (p.setBusesLayout (layout (Set::mono(), Set::mono())));
    p.prepareToPlay (48000, 256);

    juce::AudioBuffer<float> b (2, 256);
    test::fillSine (b, 48000, 440, 0.5f);
    juce::MidiBuffer midi;

    // A host that forces one input onto two outputs: the second output must come out silent.
    struct AnyLayout : CorvaneProcessor
    {
        // Lifts the layout check, which would otherwise refuse mono in with stereo out and leave
        // the clearing of the second output untested.
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    } q;
    ASSERT_TRUE (q.setBusesLayout (layout (Set::mono(), Set::stereo())));
    q.prepareToPlay (48000, 256);
    q.processBlock (b, midi);
    // Channel 1 held the sine before the call, so exact silence here shows that the block cleared
    // it.
    EXPECT_EQ (b.getMagnitude (1, 0, 256), 0.0f);

    // Two kinds of empty block: channels without samples, then samples without channels. The sine
    // went through q, so p has seen no audio and its input peak must still be zero.
    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
    juce::AudioBuffer<float> none (0, 64);
    p.processBlock (none, midi);
    EXPECT_EQ (p.takeMeterReading().inputPeak, 0.0f);
}

TEST (Processor, TempoFromPlayHead)
{
    CorvaneProcessor p;
    p.prepareToPlay (44100, 128);
    juce::AudioBuffer<float> b (2, 128);
    juce::MidiBuffer midi;

    auto run = [&] {
        b.clear();
        p.processBlock (b, midi);
        return p.getTempo();
    };

    EXPECT_DOUBLE_EQ (run(), 120.0); // no play head

    FixedPlayHead head;
    p.setPlayHead (&head);
    head.bpm = 93.5;
    EXPECT_DOUBLE_EQ (run(), 93.5);

    head.bpm = {};
    EXPECT_DOUBLE_EQ (run(), 120.0); // a position without tempo

    // This block moves the tempo away from 120 first. Without it, the next check could not tell a
    // return to the default from a tempo that was merely kept.
    head.bpm = 250.0;
    run();
    head.hasPosition = false;
    EXPECT_DOUBLE_EQ (run(), 120.0);
    // The head is declared after the processor and so is destroyed before it; detaching it keeps
    // the processor from holding a dangling pointer.
    p.setPlayHead (nullptr);
}

// The processor gathers its settings only in a block after a parameter moved; a twin that
// gathers them at every block must give the same output whichever way a value arrives.
TEST (Processor, EveryWayAValueArrivesReachesTheNextBlock)
{
    // The twin never processes audio. It receives the same changes as p and only supplies freshly
    // gathered settings to the separate chain.
    CorvaneProcessor p, twin;
    juce::MemoryBlock otherState;
    {
        CorvaneProcessor other;
        other.getPresetManager().loadPreset ("Radio Ready");
        other.getStateInformation (otherState);
    }

    // The changes run in order on the same two processors, so each starts from what the one before
    // left. The repeated drive value therefore tests a write that changes nothing.
    const std::vector<std::function<void (CorvaneProcessor&)>> changes {
        [] (CorvaneProcessor&) {}, // nothing moved
        [] (CorvaneProcessor& q) { q.getValueTreeState().getParameter ("drive")->setValueNotifyingHost (0.9f); },
        [] (CorvaneProcessor& q) { // as a host's automation does: the value, then the listeners
            auto* lowCut = q.getValueTreeState().getParameter ("lowCut");
            lowCut->setValue (0.6f);
            lowCut->sendValueChangedMessageToListeners (0.6f);
        },
        [] (CorvaneProcessor& q) { q.getValueTreeState().getParameter ("drive")->setValueNotifyingHost (0.9f); }, // same again
        [&] (CorvaneProcessor& q) { q.setStateInformation (otherState.getData(), (int) otherState.getSize()); },
        [] (CorvaneProcessor& q) { CorvaneProcessor::applyParameterText (q.getValueTreeState(), "mix=40,revType=2"); },
        [] (CorvaneProcessor& q) { q.getPresetManager().loadPreset ("Brackwell"); },
    };

    p.prepareToPlay (48000, 256);
    VocalChain everyBlock; // gathers the settings for each block
    everyBlock.prepare (48000, 256);
    juce::AudioBuffer<float> a (2, 256), b (2, 256);
    juce::MidiBuffer midi;
    for (size_t k = 0; k < changes.size(); ++k)
    {
        SCOPED_TRACE (k);
        changes[k](p);
        changes[k](twin);
        // The first block must pick up the change, and the second, with nothing moved since, must
        // go on using it.
        for (int block = 0; block < 2; ++block)
        {
            // The last argument differs for every block: 1 and 2 when k is 0, 13 and 14 when k is
            // 6. The copy is taken before processing because p overwrites its buffer.
            test::fillNoise (a, 0.4f, (int) k * 2 + block + 1);
            b.makeCopyOf (a);
            p.processBlock (a, midi);
            everyBlock.process (b, twin.gatherSettings());
            // Compares bits, not nearness. Both chains carry state from block to block, so they
            // must have had the same sample rate, block size and input from the start.
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * 256)) << "channel " << ch;
        }
    }
}

TEST (Processor, StartStateCarriesAPresetName)
{
    CorvaneProcessor p;
    EXPECT_TRUE (p.getValueTreeState().state.hasProperty ("presetName"));
}

TEST (ParameterText, AppliesKnownIdsInTheirUnits)
{
    CorvaneProcessor p;
    auto& s = p.getValueTreeState();
    // The space after the comma is accepted, and the unknown id is skipped without disturbing the
    // pairs before it.
    CorvaneProcessor::applyParameterText (s, "drive=40, revType=2,noSuchParam=3");
    EXPECT_NEAR (value (p, "drive"), 40.0f, 1e-4f);
    EXPECT_EQ (value (p, "revType"), 2.0f);

    // An id with no equals sign counts as zero.
    CorvaneProcessor::applyParameterText (s, "mix");
    EXPECT_EQ (value (p, "mix"), 0.0f);

    // Values beyond a range stop at its ends, so 99 becomes 24 and -1e30 becomes -24, while 80.4
    // is rounded to 80.
    CorvaneProcessor::applyParameterText (s, "input=99,output=-1e30,fxCrushOn=1,lowCut=80.4");
    EXPECT_EQ (value (p, "input"), 24.0f);
    EXPECT_EQ (value (p, "output"), -24.0f);
    EXPECT_EQ (value (p, "fxCrushOn"), 1.0f);
    EXPECT_NEAR (value (p, "lowCut"), 80.0f, 1e-3f);
}

TEST (ParameterText, BadTextNeverLeavesANonFiniteOrOutOfRangeValue)
{
    const char* texts[] = { "", ",,,", "=", "=5", "drive=", "drive=abc", "drive=nan", "drive=inf", "drive=-inf",
                            "drive=1e999", "drive=1e38", "  drive  =  12  ", "revType=17", "revType=-3", "dlyTime=nan",
                            "comp=NaN,mix=Infinity", "\t", "drive=0x10", "drive==3", "drive=3=4" };
    for (auto* text : texts)
    {
        // A new processor for each text, so one text's result cannot hide or cause another's.
        CorvaneProcessor p;
        CorvaneProcessor::applyParameterText (p.getValueTreeState(), text);
        for (auto* param : p.getParameters())
        {
            auto* rp = dynamic_cast<juce::RangedAudioParameter*> (param);
            // Converts the stored 0 to 1 value back to plain units, so it can be held against the
            // parameter's own range.
            const float v = rp->convertFrom0to1 (rp->getValue());
            const auto& range = rp->getNormalisableRange();
            EXPECT_TRUE (std::isfinite (v)) << text << " " << rp->getParameterID();
            EXPECT_GE (v, range.start) << text;
            EXPECT_LE (v, range.end) << text;
        }
    }

    CorvaneProcessor p;
    // Being finite and in range is not the whole rule: nan must give exactly 0, and spaces around
    // the id and the number must not stop 12 from arriving.
    CorvaneProcessor::applyParameterText (p.getValueTreeState(), "drive=nan");
    EXPECT_EQ (value (p, "drive"), 0.0f);
    CorvaneProcessor::applyParameterText (p.getValueTreeState(), "  drive  =  12  ");
    EXPECT_NEAR (value (p, "drive"), 12.0f, 1e-4f);
}

// The text in CORVANE_SET is applied by the time the first editor exists and not again. Neither
// reopening an editor on the same processor nor opening one on a second processor may overwrite
// values set since.
TEST (ParameterText, HookRunsOnceForTheWholeProcess)
{
    // Needed because the once-only state outlives a single test, and an editor opened earlier in
    // the same process could have used it up.
    resetParameterHookForTests();
    setenv ("CORVANE_SET", "drive=40", 1);

    CorvaneProcessor a;
    std::unique_ptr<juce::AudioProcessorEditor> first (a.createEditor());
    EXPECT_NEAR (value (a, "drive"), 40.0f, 1e-4f);

    CorvaneProcessor::applyParameterText (a.getValueTreeState(), "drive=10");
    // Each editor is destroyed before the next one is made, and before the processor it belongs
    // to.
    first.reset();
    std::unique_ptr<juce::AudioProcessorEditor> second (a.createEditor());
    EXPECT_NEAR (value (a, "drive"), 10.0f, 1e-4f);
    second.reset();

    CorvaneProcessor b;
    CorvaneProcessor::applyParameterText (b.getValueTreeState(), "drive=5");
    std::unique_ptr<juce::AudioProcessorEditor> third (b.createEditor());
    EXPECT_NEAR (value (b, "drive"), 5.0f, 1e-4f);
    third.reset();

    // The environment belongs to the process, so a variable left set could reach later tests.
    unsetenv ("CORVANE_SET");
}
