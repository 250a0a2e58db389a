// The chain's sound against stored renders, to a tolerance rather than to the bit, so that its
// maths may be computed faster without changing what anyone can hear: every factory preset and
// everything on, at 44.1 and 48 kHz, mono and stereo, in 64- and 512-sample blocks, on the fixed
// phrase of the PresetRender test. SoundReferences.bin keeps each render's peak and every
// pickStride-th sample of it (a stride prime to every block size, so the picks land at every
// position within a block); every pick must be within 1e-4 of the render's peak (-80 dB) of the
// stored one. Not tighter: the detectors' envelopes are one-pole recursions in float with
// coefficients within 1e-3 of 1, which stop moving once a step is below half a unit in the last
// place, up to about 1e-4 of their level short of their target; where they stop depends on the
// last place of every sample before them, so a change there moves the output by some 1e-5 of its
// peak (4e-5 measured with the C library's maths in another order alone).
// Where the bit crusher quantises, a difference before it can turn into a whole level: there at
// most 2 % of the picks may differ by more, each by at most one level at the output (a level
// flips where the input lies within the difference of a rounding boundary, about 1 % of the
// samples with the differences above).
//
// To write the references afresh (only when a change of sound is intended), run this test with
// CORVANE_WRITE_SOUND_REFERENCES set to the path of tests/unit/SoundReferences.bin.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plugin/CorvaneProcessor.h"
#include "tests/TestHelpers.h"
#include "engine/dsp/WideKernels.h"
#include "tests/unit/PresetPhrase.h"
#include "tools/bench/BenchSettings.h"
#include "tools/render/ProcessorSetup.h"

namespace corvane::test
{
namespace
{
constexpr int pickStride = 61;
constexpr double tolerance = 1.0e-4;
constexpr double quantiserShare = 0.02;
const char* const everythingOnName = "everything on";

struct Case
{
    std::string setting;
    double sampleRate;
    int numChannels;
    int blockSize;
};

std::vector<Case> allCases()
{
    std::vector<std::string> settings;
    for (const auto& preset : getFactoryPresets())
        settings.push_back (preset.name.toStdString());
    settings.push_back (everythingOnName);
    std::vector<Case> cases;
    for (const auto& s : settings)
        for (double rate : { 44100.0, 48000.0 })
            for (int channels : { 1, 2 })
                for (int block : { 64, 512 })
                    cases.push_back ({ s, rate, channels, block });
    return cases;
}

void applySetting (CorvaneProcessor& p, const std::string& setting)
{
    if (setting != everythingOnName)
    {
        p.getPresetManager().loadPreset (setting);
        return;
    }
    const auto on = bench::everythingOn();
    p.getPresetManager().loadPreset (on.preset);
    for (const auto& [id, value] : on.values)
        if (auto* parameter = p.getValueTreeState().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct Rendered
{
    juce::AudioBuffer<float> audio;
    float crushStep = 0.0f; // one level of the bit crusher at the output, 0 with it off
};

Rendered render (const Case& c)
{
    CorvaneProcessor p;
    EXPECT_TRUE (setProcessorChannels (p, c.numChannels));
    TempoPlayHead head (97.0);
    p.setPlayHead (&head);
    applySetting (p, c.setting);
    p.prepareToPlay (c.sampleRate, c.blockSize);

    Rendered r;
    auto& state = p.getValueTreeState();
    if (state.getRawParameterValue ("fxCrushOn")->load() > 0.5f)
    {
        const float bits = juce::jlimit (4.0f, 16.0f, state.getRawParameterValue ("fxCrushBits")->load());
        r.crushStep = state.getRawParameterValue ("fxCrushMix")->load() / 100.0f / std::pow (2.0f, bits - 1.0f);
    }

    r.audio = presetPhrase (c.sampleRate, c.numChannels);
    juce::MidiBuffer midi;
    for (int start = 0; start < r.audio.getNumSamples(); start += c.blockSize)
    {
        const int n = juce::jmin (c.blockSize, r.audio.getNumSamples() - start);
        float* channels[2] = { r.audio.getWritePointer (0, start), c.numChannels > 1 ? r.audio.getWritePointer (1, start) : nullptr };
        juce::AudioBuffer<float> block (channels, c.numChannels, n);
        p.processBlock (block, midi);
    }
    p.setPlayHead (nullptr);
    return r;
}

std::string keyOf (const Case& c)
{
    return c.setting + " @" + std::to_string ((int) c.sampleRate) + " x" + std::to_string (c.numChannels) + " /"
           + std::to_string (c.blockSize);
}

struct Reference
{
    float peak = 0.0f;
    std::vector<float> picks; // channel after channel
};

juce::File referenceFile()
{
    // With a compiler cache the file name is relative to the folder the test program is built
    // in, not to wherever it runs from.
    const juce::String source (__FILE__);
    const auto file = juce::File::isAbsolutePath (source)
                          ? juce::File (source)
                          : juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (source);
    return file.getSiblingFile ("SoundReferences.bin");
}

// The file: per case, its key's length (uint32) and text, the peak, the pick count and the
// picks, all little-endian 32-bit.
std::map<std::string, Reference> readReferences (const juce::File& file)
{
    std::map<std::string, Reference> refs;
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return refs;
    juce::MemoryInputStream in (data, false);
    while (! in.isExhausted())
    {
        const auto length = (size_t) in.readInt();
        std::string key (length, '\0');
        in.read (key.data(), (int) length);
        Reference r;
        r.peak = in.readFloat();
        r.picks.resize ((size_t) in.readInt());
        in.read (r.picks.data(), (int) (r.picks.size() * sizeof (float)));
        refs[key] = std::move (r);
    }
    return refs;
}

std::vector<float> picksOf (const juce::AudioBuffer<float>& b)
{
    std::vector<float> picks;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); i += pickStride)
            picks.push_back (b.getSample (ch, i));
    return picks;
}

float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = juce::jmax (peak, b.getMagnitude (ch, 0, b.getNumSamples()));
    return peak;
}
} // namespace

TEST (SoundEquivalence, EveryPresetAndEverythingOnStayWithinToleranceOfItsReference)
{
    const auto cases = allCases();
    if (const char* path = std::getenv ("CORVANE_WRITE_SOUND_REFERENCES"))
    {
        juce::FileOutputStream out { juce::File (path) };
        ASSERT_TRUE (out.openedOk()) << path;
        out.setPosition (0);
        out.truncate();
        for (const auto& c : cases)
        {
            const auto r = render (c);
            const auto key = keyOf (c);
            const auto picks = picksOf (r.audio);
            out.writeInt ((int) key.size());
            out.write (key.data(), key.size());
            out.writeFloat (peakOf (r.audio));
            out.writeInt ((int) picks.size());
            out.write (picks.data(), picks.size() * sizeof (float));
        }
        GTEST_SKIP() << "references written to " << path;
    }

    const auto refs = readReferences (referenceFile());
    ASSERT_EQ (refs.size(), cases.size()) << "missing or stale " << referenceFile().getFullPathName();

    double worstError = 0.0, worstShare = 0.0;
    std::string worstCase;
    for (const auto& c : cases)
    {
        const auto key = keyOf (c);
        SCOPED_TRACE (key);
        const auto found = refs.find (key);
        ASSERT_NE (found, refs.end());
        const auto& ref = found->second;
        const auto r = render (c);
        const auto picks = picksOf (r.audio);
        ASSERT_EQ (picks.size(), ref.picks.size());

        const double allowed = tolerance * ref.peak;
        size_t beyond = 0;
        double worst = 0.0;
        for (size_t i = 0; i < picks.size(); ++i)
        {
            const double e = std::abs ((double) picks[i] - (double) ref.picks[i]);
            if (r.crushStep == 0.0f)
                worst = std::max (worst, e);
            if (e > allowed)
            {
                ++beyond;
                if (r.crushStep > 0.0f)
                {
                    EXPECT_LE (e, 1.01 * r.crushStep + allowed) << "pick " << i;
                }
            }
        }
        if (r.crushStep > 0.0f)
        {
            worstShare = std::max (worstShare, (double) beyond / (double) picks.size());
            EXPECT_LE ((double) beyond, quantiserShare * (double) picks.size()) << beyond << " of " << picks.size() << " picks a level apart";
        }
        else
            EXPECT_EQ (beyond, 0u) << "largest difference " << worst / ref.peak << " of the peak";
        EXPECT_NEAR (peakOf (r.audio), ref.peak, (r.crushStep > 0.0f ? 1.01 * r.crushStep : 0.0) + allowed);
        if (r.crushStep == 0.0f && ref.peak > 0.0f && worst / ref.peak > worstError)
        {
            worstError = worst / ref.peak;
            worstCase = key;
        }
    }
    std::printf ("largest difference without the bit crusher: %.3g of the peak (%s); quantised renders: at most %.2f %% of the samples a level apart\n",
                 worstError, worstCase.c_str(), 100.0 * worstShare);
}

// The kernels' SSE2 and AVX2 builds (engine/dsp/WideKernels.h) give the same output to the bit:
// the settings that run every stage built twice, mono and stereo. Where the CPU has no AVX2
// only the SSE2 build runs, and the test above checks it.
TEST (SoundEquivalence, TheSse2AndAvx2BuildsGiveTheSameOutputToTheBit)
{
    if (! wideKernelsAvailable())
        GTEST_SKIP() << "no AVX2 on this CPU";
    for (const char* setting : { "Brackwell", "Warm Ballad", everythingOnName })
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (std::string (setting) + ", " + std::to_string (channels) + " channel(s)");
            const Case c { setting, 48000.0, channels, 512 };
            allowWideKernels (false);
            const auto narrow = render (c);
            allowWideKernels (true);
            const auto wide = render (c);
            for (int ch = 0; ch < channels; ++ch)
                EXPECT_EQ (std::memcmp (narrow.audio.getReadPointer (ch), wide.audio.getReadPointer (ch),
                                        sizeof (float) * (size_t) narrow.audio.getNumSamples()),
                           0)
                    << "channel " << ch;
        }
}
} // namespace corvane::test
