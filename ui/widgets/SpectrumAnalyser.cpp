#include "ui/widgets/SpectrumAnalyser.h"

#include "plugin/SampleFifo.h"

#include <cmath>

namespace corvane
{
SpectrumAnalyser::SpectrumAnalyser()
    : history ((size_t) fftSize, 0.0f), ordered ((size_t) fftSize, 0.0f), work ((size_t) fftSize * 2, 0.0f)
{
    std::vector<float> ones ((size_t) fftSize, 1.0f);
    window.multiplyWithWindowingTable (ones.data(), ones.size());
    double sum = 0.0;
    for (auto w : ones)
        sum += w;
    windowGain = (float) (sum / fftSize);
    levels.fill (floorDb);
}

float SpectrumAnalyser::pointFrequency (int index) noexcept
{
    return 20.0f * std::pow (1000.0f, (float) index / (float) (numPoints - 1));
}

float SpectrumAnalyser::slopeAt (float frequencyHz) noexcept
{
    return slopeDbPerOctave * std::log2 (frequencyHz / 1000.0f);
}

void SpectrumAnalyser::reset()
{
    std::fill (history.begin(), history.end(), 0.0f);
    levels.fill (floorDb);
    resting = true;
}

void SpectrumAnalyser::analyse (const float* samples, double sampleRate, std::array<float, numPoints>& out)
{
    std::copy (samples, samples + fftSize, work.begin());
    std::fill (work.begin() + fftSize, work.end(), 0.0f);
    window.multiplyWithWindowingTable (work.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (work.data(), true);

    // A full-scale sine reads 0 dB: the window's mean gain and the one-sided spectrum's factor 2.
    const auto toAmplitude = 2.0f / ((float) fftSize * windowGain);
    const auto binHz = (float) sampleRate / (float) fftSize;
    const auto lastBin = fftSize / 2 - 1;

    std::array<float, numPoints> raw {};
    for (int i = 0; i < numPoints; ++i)
    {
        // The band each point stands for, half a point each side; at least one bin.
        const auto f = pointFrequency (i);
        const auto half = std::pow (1000.0f, 0.5f / (float) (numPoints - 1));
        const auto lo = juce::jlimit (1, lastBin, (int) std::floor (f / half / binHz));
        const auto hi = juce::jlimit (lo, lastBin, (int) std::ceil (f * half / binHz));
        float peak = 0.0f;
        for (int k = lo; k <= hi; ++k)
            peak = juce::jmax (peak, work[(size_t) k]);
        const auto db = peak > 0.0f ? 20.0f * std::log10 (peak * toAmplitude) : floorDb;
        raw[(size_t) i] = f < (float) sampleRate * 0.5f ? db + slopeAt (f) : floorDb;
    }

    // A light smoothing across neighbours (in power), so the curve reads as a shape and not
    // as bins; it fills the dips between partials and never lowers a peak.
    const auto power = [] (float db) { return std::pow (10.0f, db / 10.0f); };
    for (int i = 0; i < numPoints; ++i)
    {
        const auto a = raw[(size_t) juce::jmax (0, i - 1)], b = raw[(size_t) i], c = raw[(size_t) juce::jmin (numPoints - 1, i + 1)];
        const auto mean = 10.0f * std::log10 (0.25f * power (a) + 0.5f * power (b) + 0.25f * power (c) + 1.0e-12f);
        out[(size_t) i] = juce::jlimit (floorDb, 24.0f, juce::jmax (b, mean));
    }
}

bool SpectrumAnalyser::update (SampleFifo& feed, double sampleRate)
{
    int arrived = 0;
    bool audible = false;
    for (;;)
    {
        float chunk[512];
        const auto got = feed.pop (chunk, (int) std::size (chunk));
        if (got == 0)
            break;
        for (int i = 0; i < got; ++i)
        {
            audible = audible || std::abs (chunk[i]) > 1.0e-5f;
            history[(size_t) writePosition] = chunk[i];
            writePosition = (writePosition + 1) % fftSize;
        }
        arrived += got;
    }

    if (arrived > 0 && audible)
    {
        for (int i = 0; i < fftSize; ++i)
            ordered[(size_t) i] = history[(size_t) ((writePosition + i) % fftSize)];
        analyse (ordered.data(), juce::jmax (8000.0, sampleRate), fresh);
    }
    else
    {
        // Nothing, or only silence: the curve falls away.
        if (resting)
            return false;
        fresh.fill (floorDb);
    }

    bool moved = false, atFloor = true;
    for (int i = 0; i < numPoints; ++i)
    {
        auto& level = levels[(size_t) i];
        const auto target = fresh[(size_t) i];
        // Quick to rise, slower to fall: about 12 dB a frame at most on the way down.
        auto next = target > level ? level + 0.6f * (target - level) : juce::jmax (target, level - juce::jmax (1.5f, 0.25f * (level - target)));
        if (next < floorDb + 0.5f)
            next = floorDb;
        moved = moved || next != level;
        atFloor = atFloor && next <= floorDb;
        level = next;
    }
    resting = atFloor && ! (arrived > 0 && audible);
    return moved;
}
} // namespace corvane
