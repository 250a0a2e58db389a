#include "engine/rack/Widener.h"

#include "engine/EngineConstants.h"

namespace corvane
{
void Widener::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const juce::dsp::ProcessSpec stereoSpec { sampleRate, (juce::uint32) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize), 2 };
    haasLine.prepare (stereoSpec);
    haasLine.setMaximumDelayInSamples ((int) (0.035 * sampleRate) + 4);
    crossover.prepare (stereoSpec);
    lastMonoLow = -1.0f;
    reset();
}

void Widener::reset()
{
    haasLine.reset();
    crossover.reset();
}

void Widener::process (juce::AudioBuffer<float>& block, const FxSettings& fx, double) noexcept
{
    if (! fx.fxWidenOn || block.getNumChannels() < 2)
        return;

    const float monoLow = fx.fxWidenMonoLow;
    const bool splitLow = ! isLowCutOff (monoLow);
    if (splitLow && std::abs (monoLow - lastMonoLow) > 0.5f)
    {
        crossover.setCutoffFrequency (monoLow);
        lastMonoLow = monoLow;
    }

    const float haas = fx.fxWidenHaas * 0.001f * (float) sampleRate;
    const bool haasOn = haas > 0.5f;
    const float width = fx.fxWidenWidth / 100.0f;

    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);

    auto delayRight = [&] (float x) noexcept
    {
        if (! haasOn)
            return x;
        haasLine.pushSample (0, x);
        return haasLine.popSample (0, haas);
    };

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        if (! splitLow)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            const float side = (left[i] - right[i]) * 0.5f * width;
            const float newRight = delayRight (mid - side);
            left[i] = mid + side;
            right[i] = newRight;
        }
        else
        {
            float lowL, highL, lowR, highR;
            crossover.processSample (0, left[i], lowL, highL);
            crossover.processSample (1, right[i], lowR, highR);
            const float mid = (highL + highR) * 0.5f;
            const float side = (highL - highR) * 0.5f * width;
            const float newRightHigh = delayRight (mid - side);
            const float mono = (lowL + lowR) * 0.5f;
            left[i] = mid + side + mono;
            right[i] = newRightHigh + mono;
        }
    }
}
} // namespace corvane
