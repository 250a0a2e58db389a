#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/VocalChain.h"
#include "plugin/CorvaneProcessor.h"
#include "presets/FactoryPresets.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace corvane;

namespace
{
const char* const everythingOnSettings = "comp=70,deess=100,drive=80,tone=80,chorus=60,shortVerb=60,revReturn=6,dlyReturn=6,"
                                         "lowCut=300,highCut=2000,body=6,mud=-6,presence=6,air=6,eqConsole=1,"
                                         "fxFlangerOn=1,fxChorusOn=1,fxPhaserOn=1,fxPhaserFreq=5000,fxTremOn=1,fxWidenOn=1,"
                                         "fxWidenMonoLow=500,fxWidenHaas=30,fxDoublerOn=1,fxDoublerTone=20000,fxCrushOn=1";
} // namespace

// Every module and rack effect on at the ends of the supported rate range: fixed design
// frequencies (crossovers, shelves, centre frequencies) must stay below Nyquist.
TEST (SampleRates, EverythingOnStaysFiniteFromEightToThreeHundredEightyFourKilohertz)
{
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 192000.0, 384000.0 })
    {
        for (const char* preset : { "Brackwell", "" })
        {
            CorvaneProcessor p;
            if (*preset == 0)
                CorvaneProcessor::applyParameterText (p.getValueTreeState(), everythingOnSettings);
            p.prepareToPlay (rate, 256);
            juce::AudioBuffer<float> b (2, 256);
            juce::MidiBuffer midi;
            bool finite = true;
            const int blocks = (int) (rate * 2.0 / 256);
            for (int k = 0; k < blocks && finite; ++k)
            {
                test::fillNoise (b, k % 40 < 30 ? 0.8f : 0.0f, k);
                p.processBlock (b, midi);
                finite = test::allFinite (b);
            }
            EXPECT_TRUE (finite) << rate << " Hz, " << (*preset ? preset : "everything on");
        }
    }
}

namespace
{
// Every factory preset, and everything on (the empty name).
std::vector<std::string> presetsAndEverythingOn()
{
    std::vector<std::string> names;
    for (const auto& preset : getFactoryPresets())
        names.push_back (preset.name.toStdString());
    names.push_back ("");
    return names;
}

// Every 250 Hz from 1 to 8 kHz, where designs near or past Nyquist show first, then the usual
// rates up to the renderer's 1 MHz.
std::vector<double> sweptRates()
{
    std::vector<double> rates;
    for (double r = 1000.0; r <= 8000.0; r += 250.0)
        rates.push_back (r);
    for (double r : { 11025.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0, 768000.0, 1.0e6 })
        rates.push_back (r);
    return rates;
}

class EveryRate : public ::testing::TestWithParam<std::string>
{
};
} // namespace

// Noise at -6 dBFS through each preset at every rate the renderer and hosts accept: the output
// stays finite and within +18 dBFS, and the chain never has to refuse a block it made itself.
TEST_P (EveryRate, PresetStaysFiniteAndSane)
{
    const juce::String preset (GetParam());
    for (double rate : sweptRates())
    {
        CorvaneProcessor p;
        if (preset.isEmpty())
            CorvaneProcessor::applyParameterText (p.getValueTreeState(), everythingOnSettings);
        else
            ASSERT_TRUE (p.getPresetManager().loadPreset (preset));
        constexpr int block = 512;
        p.prepareToPlay (rate, block);
        juce::AudioBuffer<float> b (2, block);
        juce::MidiBuffer midi;
        // Long enough for the slowest blow-up seen at low rates; shorter at the costly high ones.
        const int blocks = (int) (juce::jmax (8192.0, rate * (rate > 100000.0 ? 0.1 : 0.5)) / block);
        float peak = 0.0f;
        for (int k = 0; k < blocks; ++k)
        {
            test::fillNoise (b, 0.5f, k);
            p.processBlock (b, midi);
            peak = juce::jmax (peak, b.getMagnitude (0, block), b.getMagnitude (1, 0, block));
            if (! test::allFinite (b))
                peak = std::numeric_limits<float>::infinity();
        }
        EXPECT_EQ (p.getRunner().getFaultCount(), 0) << rate << " Hz";
        EXPECT_LE (peak, 8.0f) << rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Presets, EveryRate, ::testing::ValuesIn (presetsAndEverythingOn()), [] (const auto& test) {
    auto name = juce::String (test.param).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    return (name.isEmpty() ? juce::String ("EverythingOn") : name).toStdString();
});

// A host that prepares for a rate the engine is not designed for (the LV2 refuses to instantiate
// there; a VST3 host cannot be refused) gets its audio back untouched, not a crash or broken designs.
TEST (SampleRates, OutsideTheRangeAudioPassesThroughUntouched)
{
    for (double rate : { 0.0, -1.0, std::nan (""), std::numeric_limits<double>::infinity(), 999.0, 1.0e6 + 1.0, 1.0e12 })
    {
        CorvaneProcessor p;
        p.prepareToPlay (rate, 256);
        juce::AudioBuffer<float> b (2, 256), in (2, 256);
        juce::MidiBuffer midi;
        test::fillNoise (in, 0.5f, 3);
        b.makeCopyOf (in);
        p.processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (b.getReadPointer (ch), in.getReadPointer (ch), sizeof (float) * 256), 0) << rate << " Hz";
    }
}

// Stages keep what they worked out from the settings between blocks; preparing again at another
// rate must forget it, so the chain then sounds as one prepared only at that rate.
TEST (SampleRates, PreparedAgainSoundsAsPreparedOnlyAtTheNewRate)
{
    auto s = test::bareSettings();
    s.revOn = s.colorOn = s.shortVerbOn = s.compOn = true;
    s.revReturn = 5.0f;
    s.revDecay = 6.0f;
    s.revType = 1;
    s.revWidth = 60.0f;
    s.shortVerb = 40.0f;
    s.comp = 50.0f;
    s.input = 3.0f;
    s.mix = 70.0f;
    constexpr int block = 256, blocks = 40;
    const auto noise = [] (juce::AudioBuffer<float>& b, int start) { test::fillNoise (b, 0.3f, 7 + start); };

    VocalChain again, fresh;
    again.prepare (44100.0, block);
    test::runBlocks (blocks, block, 2, noise, [&] (auto& b) { again.process (b, s); });
    again.prepare (48000.0, block);
    fresh.prepare (48000.0, block);

    std::vector<float> first;
    test::runBlocks (blocks, block, 2, noise, [&] (auto& b) { fresh.process (b, s); },
                     [&] (const auto& b, int) { first.insert (first.end(), b.getReadPointer (1), b.getReadPointer (1) + block); });
    size_t at = 0, differing = 0;
    test::runBlocks (blocks, block, 2, noise, [&] (auto& b) { again.process (b, s); }, [&] (const auto& b, int) {
        for (int i = 0; i < block; ++i)
            if (b.getSample (1, i) != first[at++])
                ++differing;
    });
    EXPECT_EQ (differing, 0u);
}
