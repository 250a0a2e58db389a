/*
 * Shapes each channel with a tanh curve, adds a second tanh of a high-passed copy, then runs the
 * sum through a high shelf. Both routes out of process end in the same kernel, which returns early
 * when the switches or settings leave nothing to do. prepare has to run first, as it designs the
 * filters for the sample rate and sizes the side buffer.
 */
#include "engine/stages/Saturation.h"

#include "engine/dsp/WideKernels.h"

#include <cmath>
#include <cstring>

#include "engine/dsp/DesignFrequency.h"
#include "engine/dsp/FastMath.h"

namespace corvane
{
namespace
{
constexpr float exciterHz = 3500.0f;
constexpr float shelfHz = 3000.0f;
constexpr float shelfQ = 0.7f;
constexpr float shelfRangeDb = 6.0f;
// Compared with the drive on a 0 to 1 scale, so a setting of up to 0.1 counts as no drive.
constexpr float driveFloor = 0.001f;
constexpr float toneDeadZone = 0.05f;
constexpr float exciterDrive = 10.0f;
constexpr float exciterLevel = 0.1f * 0.8f;

} // namespace

// The six numbers are b0, b1, b2, a0, a1 and a2, so both sets pass the signal unchanged until
// prepare designs them.
Saturation::Saturation()
    : exciterSet (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f)),
      toneSet (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f))
{
    // One set per filter from the start, so setTone only ever writes in place.
    exciter.setSection (0, exciterSet.get());
    toneShelf.setSection (0, toneSet.get());
}

void Saturation::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    *exciterSet = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (sampleRate, designFrequency (sampleRate, exciterHz));
    *toneSet = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate, designFrequency (sampleRate, shelfHz), shelfQ, 1.0f);

    excited.setSize (4, (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize), false, false, true);

    // The tone cache has to end up matching the flat shelf just designed. If it kept an earlier
    // tone of 70, the next block at 70 would return early from setTone and stay flat.
    lastTone = -1.0f;
    setTone (50.0f);
    reset();
}

void Saturation::reset()
{
    exciter.reset();
    toneShelf.reset();
}

void Saturation::setTone (float tone) noexcept
{
    if (tone == lastTone)
        return;

    lastTone = tone;
    // Tone 0, 50 and 100 give -6, 0 and +6 dB; 75 gives 3 dB, a linear gain of about 1.41.
    const float shelfDb = (tone - 50.0f) / 50.0f * shelfRangeDb;
    *toneSet = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (
        sampleRate, designFrequency (sampleRate, shelfHz), shelfQ, std::pow (10.0f, shelfDb / 20.0f));
}

void Saturation::process (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    if (wideKernels())
        processWide (block, s);
    else
        processWith (block, s);
}

CORVANE_WIDE_BUILD void Saturation::processWide (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    processWith (block, s);
}

void Saturation::processWith (juce::AudioBuffer<float>& block, const ChainSettings& s) noexcept
{
    if (! (s.colorOn && s.satOn))
        return;

    const float d = s.drive / 100.0f;
    const bool toneActive = std::abs (s.tone - 50.0f) > toneDeadZone;

    if (d <= driveFloor && ! toneActive)
        return;

    setTone (s.tone);
    const int c = juce::jmin (block.getNumChannels(), 2);
    const int n = block.getNumSamples();
    float* x[2] = { block.getWritePointer (0), c > 1 ? block.getWritePointer (1) : nullptr };

    if (d > driveFloor)
    {
        // Dividing by k after the curve keeps quiet samples near their level while loud ones
        // flatten towards 1/k. A drive of 50 gives d = 0.5, k = 3.5 and an exciter gain of 0.04.
        const float k = 1.0f + 5.0f * d;
        const float invK = 1.0f / k;
        const float exciterGain = exciterLevel * d;

        // The exciter's high band, computed for the block beside the signal.
        float* h[2] = { excited.getWritePointer (0), excited.getWritePointer (1) };
        // Copied before the shaping loop overwrites x, so the high-pass sees the undriven signal.
        // n must stay within the block size given to prepare.
        for (int j = 0; j < c; ++j)
            std::memcpy (h[j], x[j], sizeof (float) * (size_t) n);
        exciter.process (h[0], c > 1 ? h[1] : nullptr, n);

        // Both channels in one pass, so the curves' constants are set up once a block.
        int i = 0;
#if CORVANE_MATH_SSE2
        const __m128 kv = _mm_set1_ps (k), invKv = _mm_set1_ps (invK), gainv = _mm_set1_ps (exciterGain),
                     drivev = _mm_set1_ps (exciterDrive);
        for (; i + 4 <= n; i += 4)
            for (int j = 0; j < c; ++j)
            {
                float* y = x[j] + i;
                const __m128 shaped = fastTanh (_mm_mul_ps (kv, _mm_loadu_ps (y)));
                const __m128 excitedBand = fastTanh (_mm_mul_ps (drivev, _mm_loadu_ps (h[j] + i)));
                _mm_storeu_ps (y, _mm_add_ps (_mm_mul_ps (shaped, invKv), _mm_mul_ps (excitedBand, gainv)));
            }
#endif
        // Takes what the groups of four left over, samples 8 and 9 of a block of 10, or the whole
        // block without SSE2.
        for (; i < n; ++i)
            for (int j = 0; j < c; ++j)
                x[j][i] = fastTanh (k * x[j][i]) * invK + fastTanh (exciterDrive * h[j][i]) * exciterGain;
    }

    if (toneActive) // always so when the drive is below its floor
        toneShelf.process (x[0], x[1], n);
}
} // namespace corvane
