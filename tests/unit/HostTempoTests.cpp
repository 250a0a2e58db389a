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

namespace
{
// A host's transport: stopped or playing, at a song position in quarter notes.
struct TransportPlayHead : juce::AudioPlayHead
{
    double bpm = 120.0, ppq = 0.0;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

constexpr double rate = 48000.0;
constexpr int block = 256;

// Runs `blocks` blocks from the song position `fromBlock` on (a tone that follows the song
// position, after a silent start), or silence while stopped; returns what came out.
juce::AudioBuffer<float> play (CorvaneProcessor& p, TransportPlayHead& head, bool playing, int fromBlock, int blocks)
{
    juce::AudioBuffer<float> out (2, block * blocks), buffer (2, block);
    juce::MidiBuffer midi;
    head.playing = playing;
    for (int k = 0; k < blocks; ++k)
    {
        head.ppq = (fromBlock + k) * block * head.bpm / (60.0 * rate);
        // The song opens with a third of a second of silence, as sessions do.
        if (playing && fromBlock + k >= 60)
            test::fillSine (buffer, rate, 233.0, 0.4f, (fromBlock + k) * block);
        else
            buffer.clear();
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, k * block, buffer, ch, 0, block);
    }
    return out;
}

// The difference's level against the signal's, in dB (-inf for equal files).
double relativeDifferenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int fromSample = 0)
{
    double difference = 0.0, signal = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = fromSample; i < a.getNumSamples(); ++i)
        {
            const double d = (double) a.getSample (ch, i) - b.getSample (ch, i);
            difference += d * d;
            signal += (double) a.getSample (ch, i) * a.getSample (ch, i);
        }
    return 10.0 * std::log10 (difference / signal);
}

void prepareWith (CorvaneProcessor& p, TransportPlayHead& head, const char* preset)
{
    p.getPresetManager().loadPreset (preset);
    if (juce::String (preset) == "Init")
        for (const char* id : { "fxChorusOn", "fxFlangerOn", "fxFlangerSync", "fxPhaserOn", "fxPhaserSync", "fxTremOn",
                                "fxDoublerOn", "chorusOn", "dlyLofi" })
            test::setValue (p, id, 1.0f);
    p.setPlayHead (&head);
    p.prepareToPlay (rate, block);
}
} // namespace

// Hosts run a plug-in while the transport stands still; an export from the song's start must
// still be what a render from the start gives, LFOs and all.
TEST (HostTempo, PlayingFromTheStartSoundsTheSameWhateverRanWhileStopped)
{
    for (const char* preset : { "Lo-Fi Tape", "Adlibs - Tremolo Gate", "Brackwell", "Init" })
    {
        SCOPED_TRACE (preset);
        TransportPlayHead freshHead, usedHead;
        CorvaneProcessor fresh, used;
        prepareWith (fresh, freshHead, preset);
        prepareWith (used, usedHead, preset);

        const auto expected = play (fresh, freshHead, true, 0, 300);
        play (used, usedHead, false, 0, 250); // 1.3 s stopped at the start
        const auto got = play (used, usedHead, true, 0, 300);
        EXPECT_LT (relativeDifferenceDb (expected, got), -120.0);
        fresh.setPlayHead (nullptr);
        used.setPlayHead (nullptr);
    }
}

// A locate while playing: the synced LFOs pick up the song position's phase, so after the jump
// a synced tremolo sounds as it does at that place in a render that played straight through.
TEST (HostTempo, SyncedModulationFollowsTheSongPositionAcrossALocate)
{
    auto setUp = [] (CorvaneProcessor& p, TransportPlayHead& head) {
        p.getPresetManager().loadPreset ("Init");
        for (const char* id : { "compOn", "eqOn", "colorOn", "revOn", "dlyOn" })
            test::setValue (p, id, 0.0f);
        for (const char* id : { "fxTremOn", "fxTremSync" })
            test::setValue (p, id, 1.0f);
        test::setValue (p, "fxTremDepth", 100.0f);
        p.setPlayHead (&head);
        p.prepareToPlay (rate, block);
    };
    TransportPlayHead straightHead, jumpHead;
    CorvaneProcessor straight, jumping;
    setUp (straight, straightHead);
    setUp (jumping, jumpHead);

    const auto through = play (straight, straightHead, true, 0, 400);
    play (jumping, jumpHead, true, 0, 37);
    const auto after = play (jumping, jumpHead, true, 301, 99);
    juce::AudioBuffer<float> same (2, after.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        same.copyFrom (ch, 0, through, ch, 301 * block, after.getNumSamples());
    EXPECT_LT (relativeDifferenceDb (same, after), -90.0);
    straight.setPlayHead (nullptr);
    jumping.setPlayHead (nullptr);
}
