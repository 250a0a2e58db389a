#include "engine/stages/EqConsole.h"

#include "engine/dsp/EqDesign.h"
#include "engine/dsp/FastMath.h"

namespace corvane
{
namespace
{
constexpr float consoleDrive = 1.2f;
constexpr float consoleScale = 1.0f / consoleDrive;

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

void EqConsole::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    // A fresh set per band, shared by both channels; update only ever writes into these.
    for (size_t b = 0; b < 4; ++b)
    {
        sets[b] = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        cascade.setSection (b, sets[b].get());
    }

    gainCache.fill (-999.0f);
    frequencyCache.fill (-1.0f);
    update (ChainSettings {});
    reset();
}

void EqConsole::reset()
{
    cascade.reset();
}

inline bool EqConsole::isCurrent (const ChainSettings& s) const noexcept
{
    if (s.eqConsole != consoleCache)
        return false;
    const auto bands = effectiveBands (s);
    for (size_t b = 0; b < 4; ++b)
        if (bands[b].gainDb != gainCache[b] || bands[b].frequency != frequencyCache[b])
            return false;
    return true;
}

void EqConsole::update (const ChainSettings& s) noexcept
{
    const auto bands = effectiveBands (s);
    for (size_t b = 0; b < 4; ++b)
    {
        *sets[b] = makeBandCoefficientArray (sampleRate, (int) b, bands[b].gainDb, s.eqConsole, bands[b].frequency);
        gainCache[b] = bands[b].gainDb;
        frequencyCache[b] = bands[b].frequency;
    }
    consoleCache = s.eqConsole;
}

void EqConsole::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    if (! s.eqOn)
        return;

    if (! isCurrent (s)) // inline: most blocks change nothing
        update (s);

    // Every band per sample, both channels side by side: the same samples through the same
    // sections as band by band over the block.
    const int c = juce::jmin (block.getNumChannels(), 2);
    const int n = block.getNumSamples();
    cascade.process (block.getWritePointer (0), c > 1 ? block.getWritePointer (1) : nullptr, n);

    if (s.eqConsole)
        for (int k = 0; k < c; ++k)
        {
            auto* d = block.getWritePointer (k);
            tanhBlock (d, d, n, consoleDrive, consoleScale);
        }
}
} // namespace corvane
