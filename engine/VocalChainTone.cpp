#include "engine/VocalChain.h"

#include "engine/EqDesign.h"

namespace corvane
{
namespace
{
constexpr float consoleDrive = 1.2f;
constexpr float consoleScale = 1.0f / consoleDrive;
constexpr float driveFloor = 0.001f;
constexpr float toneDeadZone = 0.05f;
constexpr float exciterDrive = 10.0f;
constexpr float exciterLevel = 0.1f * 0.8f;

struct BandSettings
{
    float gainDb, frequency;
};

std::array<BandSettings, 4> effectiveBands (const ChainSettings& s) noexcept
{
    // A band that is off runs a 0 dB design rather than being skipped.
    return { { { s.bodyOn ? s.body : 0.0f, s.bodyFreq },
               { s.mudOn ? s.mud : 0.0f, s.mudFreq },
               { s.presenceOn ? s.presence : 0.0f, s.presenceFreq },
               { s.airOn ? s.air : 0.0f, s.airFreq } } };
}
} // namespace

void VocalChain::prepareTone()
{
    deEsser.prepare (spec);
    saturator.prepare (sampleRate);
}

void VocalChain::prepareEq()
{
    // A fresh set per band, shared by both channels; updateEq only ever writes into these.
    for (size_t b = 0; b < 4; ++b)
    {
        juce::dsp::IIR::Coefficients<float>::Ptr set = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        eqFilters[0][b].coefficients = set;
        eqFilters[1][b].coefficients = set;
    }

    eqGainCache.fill (-999.0f);
    eqFreqCache.fill (-1.0f);
    updateEq (ChainSettings {}, true);
}

void VocalChain::resetTone()
{
    deEsser.reset();
    saturator.reset();
    for (auto& channel : eqFilters)
        for (auto& f : channel)
            f.reset();
}

void VocalChain::updateEq (const ChainSettings& s, bool force)
{
    const auto bands = effectiveBands (s);

    if (! force && s.eqConsole == eqConsoleCache)
    {
        bool unchanged = true;
        for (size_t b = 0; b < 4; ++b)
            unchanged = unchanged && bands[b].gainDb == eqGainCache[b] && bands[b].frequency == eqFreqCache[b];
        if (unchanged)
            return;
    }

    for (size_t b = 0; b < 4; ++b)
    {
        *eqFilters[0][b].coefficients = makeBandCoefficientArray (sampleRate, (int) b, bands[b].gainDb, s.eqConsole, bands[b].frequency);
        eqGainCache[b] = bands[b].gainDb;
        eqFreqCache[b] = bands[b].frequency;
    }
    eqConsoleCache = s.eqConsole;
}

void VocalChain::processEq (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s)
{
    updateEq (s, false);

    for (int k = 0; k < c; ++k)
    {
        auto& f = eqFilters[(size_t) k];
        auto* d = buffer.getWritePointer (k);

        if (s.eqConsole)
        {
            for (int i = 0; i < n; ++i)
            {
                const float y = f[3].processSample (f[2].processSample (f[1].processSample (f[0].processSample (d[i]))));
                d[i] = std::tanh (consoleDrive * y) * consoleScale;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
                d[i] = f[3].processSample (f[2].processSample (f[1].processSample (f[0].processSample (d[i]))));
        }
    }
}

void VocalChain::processDeEss (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s)
{
    deEsser.process (buffer, c, n, s.deess);
}

void VocalChain::processSaturation (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s)
{
    const float d = s.drive / 100.0f;
    const bool toneActive = std::abs (s.tone - 50.0f) > toneDeadZone;

    if (d <= driveFloor && ! toneActive)
        return;

    saturator.setTone (s.tone);
    const float k = 1.0f + 5.0f * d;
    const float invK = 1.0f / k;
    const float exciterGain = exciterLevel * d;

    for (int j = 0; j < c; ++j)
    {
        auto& exciter = saturator.exciterFilters[(size_t) j];
        auto& tone = saturator.toneFilters[(size_t) j];
        auto* x = buffer.getWritePointer (j);

        if (d <= driveFloor)
        {
            for (int i = 0; i < n; ++i)
                x[i] = tone.processSample (x[i]);
            continue;
        }

        for (int i = 0; i < n; ++i)
        {
            const float h = exciter.processSample (x[i]);
            const float y = std::tanh (k * x[i]) * invK + std::tanh (exciterDrive * h) * exciterGain;
            x[i] = toneActive ? tone.processSample (y) : y;
        }
    }
}
} // namespace corvane
