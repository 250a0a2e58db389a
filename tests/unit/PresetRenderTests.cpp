// Every factory preset at 44.1 and 48 kHz, mono and stereo, rendered through the processor on a
// fixed generated phrase and compared with reference renders kept in PresetRenderReferences.h:
// a hash of the output's bits, the peak, and short excerpts spread over the render (the last
// one at the very end, in the tail). The hash pins the output bit for bit; the excerpts are
// there to tell how far a render moved when it does, and to allow a tolerance in its place.
//
// To write the references afresh (only when a change of sound is intended), run this test with
// CORVANE_WRITE_PRESET_REFERENCES set to the path of tests/unit/PresetRenderReferences.h.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugin/CorvaneProcessor.h"
#include "tests/TestHelpers.h"
#include "tests/unit/PresetPhrase.h"
#include "tests/unit/PresetRenderReferences.h"
#include "tools/render/ProcessorSetup.h"

namespace corvane::test
{
namespace
{
constexpr int blockSize = 512;
constexpr double tempo = 97.0;

juce::AudioBuffer<float> render (const juce::String& preset, double sampleRate, int numChannels)
{
    CorvaneProcessor p;
    EXPECT_TRUE (setProcessorChannels (p, numChannels));
    TempoPlayHead head (tempo);
    p.setPlayHead (&head);
    p.getPresetManager().loadPreset (preset);
    p.prepareToPlay (sampleRate, blockSize);

    auto b = presetPhrase (sampleRate, numChannels);
    juce::MidiBuffer midi;
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, b.getNumSamples() - start);
        float* channels[2] = { b.getWritePointer (0, start), numChannels > 1 ? b.getWritePointer (1, start) : nullptr };
        juce::AudioBuffer<float> block (channels, numChannels, n);
        p.processBlock (block, midi);
    }
    p.setPlayHead (nullptr);
    return b;
}

// FNV-1a over every sample's bits, channel after channel.
uint64_t hashOf (const juce::AudioBuffer<float>& b)
{
    uint64_t h = 14695981039346656037ull;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            uint32_t bits;
            const float x = b.getSample (ch, i);
            std::memcpy (&bits, &x, sizeof bits);
            for (int k = 0; k < 4; ++k)
            {
                h ^= (bits >> (8 * k)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

// Where excerpt w starts: spread over the render, the last one ending at its final sample.
int excerptStart (int w, int length)
{
    if (w == presetExcerpts - 1)
        return length - presetExcerptLength;
    return (int) ((0.08 + 0.2 * w) * length);
}

float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = juce::jmax (peak, b.getMagnitude (ch, 0, b.getNumSamples()));
    return peak;
}

struct Render
{
    juce::String preset;
    double sampleRate;
    int numChannels;
};

std::vector<Render> allRenders()
{
    std::vector<Render> renders;
    for (const auto& preset : getFactoryPresets())
        for (double rate : { 44100.0, 48000.0 })
            for (int channels : { 1, 2 })
                renders.push_back ({ preset.name, rate, channels });
    return renders;
}

// A float literal that reads back as exactly this value.
std::string literal (float x)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.9g", (double) x);
    std::string s (text);
    if (s.find_first_of (".en") == std::string::npos)
        s += ".0";
    return s + "f";
}

void writeReferences (const char* path)
{
    FILE* f = std::fopen (path, "w");
    ASSERT_NE (f, nullptr) << path;
    std::fprintf (f, "// Written by the PresetRender test; see PresetRenderTests.cpp.\n// clang-format off\n#pragma once\n\n"
                     "#include <cstdint>\n\nnamespace corvane::test\n{\n");
    std::fprintf (f, "constexpr int presetExcerpts = %d;\nconstexpr int presetExcerptLength = %d;\n\n", presetExcerpts, presetExcerptLength);
    std::fprintf (f, "struct PresetRenderReference\n{\n    const char* preset;\n    double sampleRate;\n    int numChannels;\n"
                     "    uint64_t hash;\n    float peak;\n    float excerpts[2][presetExcerpts][presetExcerptLength];\n};\n\n");
    std::fprintf (f, "inline const PresetRenderReference presetRenderReferences[] = {\n");
    for (const auto& r : allRenders())
    {
        const auto b = render (r.preset, r.sampleRate, r.numChannels);
        std::fprintf (f, "    { \"%s\", %.1f, %d, 0x%016" PRIx64 "ull, %s,\n      { ", r.preset.toRawUTF8(), r.sampleRate,
                      r.numChannels, hashOf (b), literal (peakOf (b)).c_str());
        for (int ch = 0; ch < 2; ++ch)
        {
            std::fprintf (f, "{ ");
            for (int w = 0; w < presetExcerpts; ++w)
            {
                std::fprintf (f, "{ ");
                const int start = excerptStart (w, b.getNumSamples());
                for (int i = 0; i < presetExcerptLength; ++i)
                    std::fprintf (f, "%s%s", literal (ch < r.numChannels ? b.getSample (ch, start + i) : 0.0f).c_str(),
                                  i + 1 < presetExcerptLength ? ", " : " ");
                std::fprintf (f, "}%s", w + 1 < presetExcerpts ? ", " : " ");
            }
            std::fprintf (f, "}%s", ch == 0 ? ",\n        " : " ");
        }
        std::fprintf (f, "} },\n");
    }
    std::fprintf (f, "};\n} // namespace corvane::test\n");
    std::fclose (f);
}
} // namespace

TEST (PresetRender, EveryFactoryPresetRendersAsItsReference)
{
    if (const char* path = std::getenv ("CORVANE_WRITE_PRESET_REFERENCES"))
    {
        writeReferences (path);
        GTEST_SKIP() << "references written to " << path;
    }

    const auto renders = allRenders();
    ASSERT_EQ (std::size (presetRenderReferences), renders.size()) << "a factory preset without a reference render";

    for (const auto& r : renders)
    {
        SCOPED_TRACE (r.preset + " at " + juce::String (r.sampleRate) + " Hz, " + juce::String (r.numChannels) + " channel(s)");
        const auto* reference = std::find_if (std::begin (presetRenderReferences), std::end (presetRenderReferences),
                                              [&] (const PresetRenderReference& ref) {
                                                  return r.preset == ref.preset && r.sampleRate == ref.sampleRate
                                                         && r.numChannels == ref.numChannels;
                                              });
        ASSERT_NE (reference, std::end (presetRenderReferences));

        const auto b = render (r.preset, r.sampleRate, r.numChannels);
        ASSERT_TRUE (allFinite (b));
        EXPECT_GT (peakOf (b), 0.0f);

        // The excerpts first, so a changed render says where and by how much.
        float worst = 0.0f;
        for (int ch = 0; ch < r.numChannels; ++ch)
            for (int w = 0; w < presetExcerpts; ++w)
            {
                const int start = excerptStart (w, b.getNumSamples());
                for (int i = 0; i < presetExcerptLength; ++i)
                    worst = juce::jmax (worst, std::abs (b.getSample (ch, start + i) - reference->excerpts[ch][w][i]));
            }
#if JUCE_WINDOWS
        // The references come from glibc's maths. MinGW's log, exp and sine differ from it in
        // the last bit, which the compressor's and the de-esser's level detection turn into
        // differences of up to about 4e-5 of the peak.
        const float tolerance = 1.0e-4f * reference->peak;
        EXPECT_LE (worst, tolerance) << "largest excerpt difference, peak " << reference->peak;
        EXPECT_NEAR (peakOf (b), reference->peak, tolerance);
#else
        EXPECT_EQ (worst, 0.0f) << "largest excerpt difference, peak " << reference->peak;
        EXPECT_EQ (peakOf (b), reference->peak);
        EXPECT_EQ (hashOf (b), reference->hash);
#endif
    }
}
} // namespace corvane::test
