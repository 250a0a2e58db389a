#include "engine/VocalChain.h"

#include "engine/EqDesign.h"
#include "engine/FastTanh.h"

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

// Runs one filter in place over n samples with the framework's block loop.
void runFilter (juce::dsp::IIR::Filter<float>& filter, float* data, int n) noexcept
{
    float* channels[] = { data };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

template <size_t N>
void runFilters (std::array<juce::dsp::IIR::Filter<float>, N>& filters, float* data, int n) noexcept
{
    for (auto& f : filters)
        runFilter (f, data, n);
}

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
        // Band by band over the whole block: the same samples through the same sections as a
        // per-sample cascade, with each section's state held in registers for the block.
        auto* d = buffer.getWritePointer (k);
        runFilters (eqFilters[(size_t) k], d, n);

        if (s.eqConsole)
            for (int i = 0; i < n; ++i)
                d[i] = tanhOfSample (consoleDrive * d[i]) * consoleScale;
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

        if (d > driveFloor)
        {
            // The exciter's high band, computed for the block into the reverb buffer, which is
            // free until the reverb send fills it.
            auto* h = reverbBuffer.getWritePointer (j);
            juce::FloatVectorOperations::copy (h, x, n);
            runFilter (exciter, h, n);

            for (int i = 0; i < n; ++i)
                x[i] = tanhOfSample (k * x[i]) * invK + tanhOfSample (exciterDrive * h[i]) * exciterGain;
        }

        if (toneActive) // always so when the drive is below its floor
            runFilter (tone, x, n);
    }
}
} // namespace corvane
