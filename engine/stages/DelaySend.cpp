#include "engine/stages/DelaySend.h"

#include "engine/DelayTap.h"
#include "engine/DesignFrequency.h"
#include "engine/FastTanh.h"
#include "engine/FilterKernels.h"
#include "engine/SpaceMath.h"

namespace corvane
{
namespace
{
constexpr float butterworthQ = 0.70710678f;
constexpr float delayRampSeconds = 0.2f;
constexpr double wowHz = 0.6;
constexpr double wowDepthSeconds = 0.0015;
constexpr float lofiDrive = 1.5f;
} // namespace

void DelaySend::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lineSize = juce::jmax (4, (int) (4.0 * sampleRate) + 4 + 1);
    for (auto& l : line)
        l.assign ((size_t) lineSize, 0.0f);

    delayTime.reset ((int) std::floor (delayRampSeconds * sampleRate));
    delayTime.setCurrentAndTargetValue (1.0f);
    started = false;
    wowPhase = 0.0;

    // One set per filter kind, shared by both channels; later rebuilds write into these.
    lowPass = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, designFrequency (sampleRate, 9000.0f), butterworthQ);
    highPass = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 120.0f, butterworthQ);
    lofiCache = -1;
    setFilters (false);
    reset();
}

void DelaySend::reset()
{
    for (auto& l : line)
        std::fill (l.begin(), l.end(), 0.0f);
    position = 0;
    for (auto& f : filterState)
        f = {};
}

void DelaySend::setFilters (bool lofi) noexcept
{
    const int state = lofi ? 1 : 0;
    if (state == lofiCache)
        return;

    // Written in place into the shared sets: the filters keep their states and nothing is allocated.
    using Array = juce::dsp::IIR::ArrayCoefficients<float>;
    *lowPass = Array::makeLowPass (sampleRate, designFrequency (sampleRate, lofi ? 2800.0f : 9000.0f), butterworthQ);
    *highPass = Array::makeHighPass (sampleRate, designFrequency (sampleRate, lofi ? 450.0f : 120.0f), butterworthQ);
    lofiCache = state;
}

void DelaySend::process (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& send, const ChainSettings& s) noexcept
{
    if (! (s.dlyOn && s.dlyReturn > 0.01f))
        return;

    const int c = block.getNumChannels();
    const int n = block.getNumSamples();
    const float target = SpaceMath::delayTimeSamples (s.dlyTime, s.bpm, sampleRate);
    if (! started)
    {
        delayTime.setCurrentAndTargetValue (target);
        started = true;
    }
    delayTime.setTargetValue (target);

    setFilters (s.dlyLofi);

    const bool lofi = s.dlyLofi;
    const bool pingPong = s.dlyPingPong;
    const float g = s.dlyFeedback / 100.0f;
    const float r = s.dlyReturn / 10.0f;
    const double wowStep = juce::MathConstants<double>::twoPi * wowHz / sampleRate;
    const double wowDepth = wowDepthSeconds * sampleRate;

    const auto* sendL = send.getReadPointer (0);
    const auto* sendR = c > 1 ? send.getReadPointer (1) : sendL;
    auto* outL = block.getWritePointer (0);
    auto* outR = c > 1 ? block.getWritePointer (1) : nullptr;

    float* lineL = line[0].data();
    float* lineR = line[1].data();
    const float* lp = lowPass->getRawCoefficients();
    const float* hp = highPass->getRawCoefficients();
    auto state = filterState;

    for (int i = 0; i < n; ++i)
    {
        float d = delayTime.getNextValue();
        if (lofi)
        {
            wowPhase += wowStep;
            if (wowPhase > juce::MathConstants<double>::twoPi)
                wowPhase -= juce::MathConstants<double>::twoPi;
            d += (float) (std::sin (wowPhase) * wowDepth);
        }
        d = juce::jmax (d, 1.0f);

        const float inL = sendL[i];
        const float inR = sendR[i];

        // Read before this sample's write, so a delay of d returns what went in d samples ago.
        const DelayTap tap (position, d, lineSize);
        const float tapL = tap.read (lineL);
        const float tapR = tap.read (lineR);

        float fbL = biquadSample (hp, state[2], biquadSample (lp, state[0], tapL));
        float fbR = biquadSample (hp, state[3], biquadSample (lp, state[1], tapR));
        if (lofi)
        {
            fbL = tanhOfSample (lofiDrive * fbL) / lofiDrive;
            fbR = tanhOfSample (lofiDrive * fbR) / lofiDrive;
        }

        if (pingPong)
        {
            lineL[position] = (inL + inR) * 0.5f + g * fbR;
            lineR[position] = g * fbL;
        }
        else
        {
            lineL[position] = inL + g * fbL;
            lineR[position] = inR + g * fbR;
        }
        position = position == 0 ? lineSize - 1 : position - 1;

        if (outR != nullptr)
        {
            outL[i] += r * tapL;
            outR[i] += r * tapR;
        }
        else
        {
            outL[i] += r * (tapL + tapR) * 0.5f;
        }
    }

    filterState = state;
}
} // namespace corvane
