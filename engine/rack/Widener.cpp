/*
 * Splits a stereo block into mid and side, scales the side by the width and rebuilds left and
 * right. With the mono low band in use, a crossover first separates the lows, which are averaged
 * and added back equally to both channels, while only the highs are widened. The optional delay
 * acts on the rebuilt right channel before the lows return. prepare must run before process, as it
 * sizes the delay line and readies the crossover.
 */
#include "engine/rack/Widener.h"

#include "engine/dsp/WideKernels.h"

#include "engine/EngineConstants.h"
#include "engine/dsp/DelayTap.h"
#include "engine/dsp/DesignFrequency.h"

namespace corvane
{
const CardDescription& Widener::card()
{
    // clang-format off
    static const CardDescription description {
        "WIDENER", CardArt::stereoWidth, CardAccent::pink, "fxWidenOn", "", "", "",
        { { "fxWidenWidth", "WIDTH" }, { "fxWidenMonoLow", "MONO LOW" },
            { "fxWidenHaas", "HAAS" } },
        {
            { "Subtle", { { "fxWidenWidth", 130.0f }, { "fxWidenMonoLow", 120.0f }, { "fxWidenHaas", 0.0f } } },
            { "Wide", { { "fxWidenWidth", 170.0f }, { "fxWidenMonoLow", 150.0f }, { "fxWidenHaas", 0.0f } } },
            { "Haas Spread", { { "fxWidenWidth", 140.0f }, { "fxWidenMonoLow", 150.0f }, { "fxWidenHaas", 12.0f } } },
            { "Mono Check", { { "fxWidenWidth", 0.0f }, { "fxWidenMonoLow", 20.0f }, { "fxWidenHaas", 0.0f } } },
        },
        true,
    };
    // clang-format on
    return description;
}

void Widener::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // Room for 35 ms, above the setting's 30 ms maximum, plus a few spare samples: at 48 kHz that
    // is 1685 samples against a longest delay of 1440.
    haasSize = juce::jmax (4, (int) (0.035 * sampleRate) + 4 + 1);
    haasLine.assign ((size_t) haasSize, 0.0f);
    crossover.prepare (sampleRate);
    // No real cutoff lies near -1, so the first block that uses the crossover is certain to set
    // its frequency.
    lastMonoLow = -1.0f;
    reset();
}

void Widener::reset()
{
    std::fill (haasLine.begin(), haasLine.end(), 0.0f);
    haasPosition = 0;
    crossover.reset();
}

void Widener::process (juce::AudioBuffer<float>& block, const WidenerSettings& fx, double bpm) noexcept
{
    if (wideKernels())
        processWide (block, fx, bpm);
    else
        processWith (block, fx, bpm);
}

CORVANE_WIDE_BUILD void Widener::processWide (juce::AudioBuffer<float>& block, const WidenerSettings& fx, double bpm) noexcept
{
    processWith (block, fx, bpm);
}

void Widener::processWith (juce::AudioBuffer<float>& block, const WidenerSettings& fx, double) noexcept
{
    if (! isOn (fx) || block.getNumChannels() < 2)
        return;

    const float monoLow = fx.fxWidenMonoLow;
    const bool splitLow = ! isLowCutOff (monoLow);
    // Compared with the last cutoff applied, not the last one seen, so a slow drift still takes
    // effect once it adds up to more than half a hertz.
    if (splitLow && std::abs (monoLow - lastMonoLow) > 0.5f)
    {
        crossover.setCutoffFrequency (designFrequency (sampleRate, monoLow));
        lastMonoLow = monoLow;
    }

    // Milliseconds to samples: 12 ms at 48 kHz is 576. Under half a sample the delay is passed
    // over.
    const float haas = fx.fxWidenHaas * 0.001f * (float) sampleRate;
    const bool haasOn = haas > 0.5f;
    const float width = fx.fxWidenWidth / 100.0f;

    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);
    float* line = haasLine.data();
    const DelayTap::Split haasSplit (haas, haasSize); // the delay holds over the block
    int position = haasPosition;

    auto delayRight = [&] (float x) noexcept {
        if (! haasOn)
            return x;
        // The write comes before the read, and the position then steps backwards, wrapping from 0
        // to the end, so older samples lie at higher indices.
        line[position] = x;
        const float y = DelayTap (position, haasSplit, haasSize).read (line);
        position = position == 0 ? haasSize - 1 : position - 1;
        return y;
    };

    const int n = block.getNumSamples();
    if (! splitLow)
    {
        for (int i = 0; i < n; ++i)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            // At 100% width the sums give back the input, and at 0% both sides become the mid. At
            // 150%, left 1 and right 0 give mid 0.5 and side 0.75, so 1.25 and -0.25.
            const float side = (left[i] - right[i]) * 0.5f * width;
            const float newRight = delayRight (mid - side);
            left[i] = mid + side;
            right[i] = newRight;
        }
        // This path leaves early, so it has to store the position itself or the next block would
        // overwrite the same part of the line.
        haasPosition = position;
        return;
    }

    constexpr int stretch = 64;
    float lowL[stretch], highL[stretch], lowR[stretch], highR[stretch];
    for (int start = 0; start < n; start += stretch)
    {
        const int m = juce::jmin (stretch, n - start);
        float* l = left + start;
        float* r = right + start;
        crossover.process (l, r, lowL, highL, lowR, highR, m);
        for (int i = 0; i < m; ++i)
        {
            const float mid = (highL[i] + highR[i]) * 0.5f;
            const float side = (highL[i] - highR[i]) * 0.5f * width;
            const float newRightHigh = delayRight (mid - side);
            // Added after the delay, so the lows stay in time and identical on both sides even
            // with the Haas delay on.
            const float mono = (lowL[i] + lowR[i]) * 0.5f;
            l[i] = mid + side + mono;
            r[i] = newRightHigh + mono;
        }
    }
    haasPosition = position;
}
} // namespace corvane
