#include "engine/stages/DelaySend.h"

#include "engine/DelayTap.h"
#include "engine/DesignFrequency.h"
#include "engine/FastTanh.h"
#include "engine/LanePair.h"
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

    // Both channels read the line at the same tap and run the same filter designs, so they go
    // side by side; the returns are gathered per stretch and added with vector arithmetic.
    const PairBiquad lowPassPair (lowPass->getRawCoefficients()), highPassPair (highPass->getRawCoefficients());
    FloatPair lowZ0, lowZ1, highZ0, highZ1;
    loadStates (filterState[0], filterState[1], lowZ0, lowZ1);
    loadStates (filterState[2], filterState[3], highZ0, highZ1);
    const FloatPair feedback = FloatPair::both (g);

    // The switches are fixed for the block, so each combination gets its own loop.
    auto run = [&] (auto lofiOn, auto pingPongOn) noexcept {
        constexpr bool withLofi = decltype (lofiOn)::value, withPingPong = decltype (pingPongOn)::value;
        constexpr int stretch = 64;
        float delays[stretch], tapsL[stretch], tapsR[stretch];
        int pos = position;
        for (int start = 0; start < n; start += stretch)
        {
            const int m = juce::jmin (stretch, n - start);
            const bool steady = ! withLofi && ! delayTime.isSmoothing(); // one delay for the whole stretch
            delayTime.fill (delays, m);
            for (int i = 0; i < m; ++i)
            {
                if constexpr (withLofi)
                {
                    wowPhase += wowStep;
                    if (wowPhase > juce::MathConstants<double>::twoPi)
                        wowPhase -= juce::MathConstants<double>::twoPi;
                    delays[i] += (float) (std::sin (wowPhase) * wowDepth);
                }
                delays[i] = juce::jmax (delays[i], 1.0f);
            }

            auto sample = [&] (int i, const DelayTap& tap) noexcept {
                const float inL = sendL[start + i];
                const float inR = sendR[start + i];

                const FloatPair v1 = FloatPair::of (lineL[tap.index1], lineR[tap.index1]);
                const FloatPair v2 = FloatPair::of (lineL[tap.index2], lineR[tap.index2]);
                const FloatPair taps = v1 + FloatPair::both (tap.frac) * (v2 - v1);

                FloatPair fb = highPassPair.run (lowPassPair.run (taps, lowZ0, lowZ1), highZ0, highZ1);
                if constexpr (withLofi)
                    fb = FloatPair::of (tanhOfSample (lofiDrive * fb.first()) / lofiDrive,
                                        tanhOfSample (lofiDrive * fb.second()) / lofiDrive);
                const FloatPair back = feedback * fb;

                if constexpr (withPingPong)
                {
                    lineL[pos] = (inL + inR) * 0.5f + back.second();
                    lineR[pos] = back.first();
                }
                else
                {
                    const FloatPair written = FloatPair::of (inL, inR) + back;
                    lineL[pos] = written.first();
                    lineR[pos] = written.second();
                }
                pos = pos == 0 ? lineSize - 1 : pos - 1;

                tapsL[i] = taps.first();
                tapsR[i] = taps.second();
            };

            // Read before this sample's write, so a delay of d returns what went in d samples
            // ago. A delay that holds over the stretch is split once.
            if (steady)
            {
                const DelayTap::Split split (delays[0], lineSize);
                for (int i = 0; i < m; ++i)
                    sample (i, DelayTap (pos, split, lineSize));
            }
            else
            {
                for (int i = 0; i < m; ++i)
                    sample (i, DelayTap (pos, delays[i], lineSize));
            }

            float* l = outL + start;
            if (outR != nullptr)
            {
                float* rr = outR + start;
                for (int i = 0; i < m; ++i)
                {
                    l[i] += r * tapsL[i];
                    rr[i] += r * tapsR[i];
                }
            }
            else
            {
                for (int i = 0; i < m; ++i)
                    l[i] += r * (tapsL[i] + tapsR[i]) * 0.5f;
            }
        }
        position = pos;
    };

    using On = std::true_type;
    using Off = std::false_type;
    if (lofi)
        pingPong ? run (On {}, On {}) : run (On {}, Off {});
    else
        pingPong ? run (Off {}, On {}) : run (Off {}, Off {});

    storeStates (lowZ0, lowZ1, filterState[0], filterState[1]);
    storeStates (highZ0, highZ1, filterState[2], filterState[3]);
}
} // namespace corvane
