/*
 * Builds a repeatable sung phrase in memory by sending a pulse-like source through resonators in
 * series. The phrase is first laid out as a list of syllables timed in seconds. One pass over the
 * samples then turns pitch into flow, takes the slope of that flow, shapes it with an envelope and
 * filters it towards the current vowel, with filtered noise added for sibilants. Scaling and the
 * copy to the channels come last, because the peak is known only once the whole phrase exists.
 */
#include "tools/render/VoiceSynth.h"

#include <array>
#include <cmath>

namespace corvane
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

struct Vowel
{
    std::array<double, 5> freq;
    std::array<double, 5> bandwidth;
};

// Formants of a higher voice: a, e, i, o, u.
const std::array<Vowel, 5> vowels { {
    { { 850, 1220, 2810, 3500, 4200 }, { 80, 90, 120, 150, 200 } },
    { { 600, 2060, 2840, 3500, 4200 }, { 70, 100, 120, 150, 200 } },
    { { 310, 2790, 3310, 3900, 4500 }, { 45, 100, 120, 150, 200 } },
    { { 590, 920, 2710, 3500, 4200 }, { 70, 80, 120, 150, 200 } },
    { { 370, 950, 2670, 3500, 4200 }, { 50, 80, 120, 150, 200 } },
} };

// Two-pole resonator with unity gain at DC, as in a cascade formant synthesiser.
struct Resonator
{
    double a = 1, b = 0, c = 0, y1 = 0, y2 = 0;

    // Only the coefficients change; y1 and y2 stay, so a running filter can be retuned without a
    // restart.
    void set (double freq, double bandwidth, double sampleRate)
    {
        const double r = std::exp (-pi * bandwidth / sampleRate);
        b = 2.0 * r * std::cos (2.0 * pi * freq / sampleRate);
        c = -r * r;
        a = 1.0 - b - c;
    }

    double process (double x)
    {
        const double y = a * x + b * y1 + c * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

struct Syllable
{
    double start, length;
    int vowel;
    double semitones; // pitch relative to the phrase's base
    bool sibilant;    // an "s" before the vowel
};

// Glottal flow over one period (opening, closing, closed), as a smooth pulse.
double glottalFlow (double phase)
{
    // The flow reaches 1 at phase 0.55 and is back to 0 at 0.75. Both pieces agree where they
    // meet, so the pulse has no jumps.
    constexpr double open = 0.55, close = 0.75;
    if (phase < open)
        return 0.5 * (1.0 - std::cos (pi * phase / open));
    if (phase < close)
        return std::cos (0.5 * pi * (phase - open) / (close - open));
    return 0.0;
}

double envelope (double t, double length, double attack, double release)
{
    if (t < 0.0 || t > length)
        return 0.0;
    if (t < attack)
        return 0.5 * (1.0 - std::cos (pi * t / attack));
    if (t > length - release)
        return 0.5 * (1.0 - std::cos (pi * (length - t) / release));
    return 1.0;
}
} // namespace

juce::AudioBuffer<float> VoiceSynth::generate (double sampleRate, double seconds, int numChannels, int seed)
{
    const int length = juce::jmax (0, (int) std::lround (seconds * sampleRate));
    juce::AudioBuffer<float> out (juce::jmax (1, numChannels), length);
    out.clear();
    if (length == 0)
        return out;

    // The same generator serves the layout and the per-sample noise, so one extra draw changes
    // everything after it for a given seed.
    juce::Random random (seed);

    // A phrase of syllables with short gaps, ending in a held note.
    std::vector<Syllable> syllables;
    const std::array<double, 8> melody { 0, 2, 4, 2, 5, 4, 2, 0 };
    double t = 0.08;
    // For 3 seconds, the first syllable starting after 1.8 is the last and is stretched to end at
    // 2.85. Below 0.38 seconds no syllable fits and the result is silence.
    for (int k = 0; t < seconds - 0.3; ++k)
    {
        const bool last = t > seconds - 1.2;
        const double len = last ? seconds - t - 0.15 : 0.22 + 0.25 * random.nextDouble();
        syllables.push_back ({ t, len, random.nextInt (5), melody[(size_t) k % melody.size()], k % 3 == 1 });
        t += len + 0.05 + 0.1 * random.nextDouble();
        if (last)
            break;
    }

    std::array<Resonator, 5> formants;
    Resonator sibilantLow, sibilantHigh;
    sibilantLow.set (6500.0, 2500.0, sampleRate);
    sibilantHigh.set (8000.0, 3000.0, sampleRate);

    const double baseHz = 196.0;
    double phase = 0.0, lastFlow = 0.0;
    std::array<double, 5> currentFreq = vowels[0].freq;
    std::vector<float> mono ((size_t) length);

    size_t current = 0;
    for (int i = 0; i < length; ++i)
    {
        const double time = i / sampleRate;
        // The next syllable takes over 0.03 s after this one ends. Gaps last at least 0.05 s, so
        // local is negative at first and envelope returns 0 until the note starts.
        while (current + 1 < syllables.size() && time > syllables[current].start + syllables[current].length + 0.03)
            ++current;
        if (syllables.empty())
            break;
        const auto& s = syllables[current];
        const double local = time - s.start;

        // Pitch: glide into the note, vibrato that grows on held notes, slight jitter.
        const double glide = s.semitones - 1.0 * std::exp (-local / 0.04);
        const double vibrato = 0.35 * std::min (1.0, local / 0.4) * std::sin (2.0 * pi * 5.5 * time);
        const double hz = baseHz * std::pow (2.0, (glide + vibrato) / 12.0) * (1.0 + 0.003 * (random.nextDouble() - 0.5));

        phase += hz / sampleRate;
        if (phase >= 1.0)
            phase -= 1.0;
        const double flow = glottalFlow (phase);
        // Multiplying by sampleRate / hz makes this a slope per period, so the level does not rise
        // with pitch or sample rate. The breath noise fades with the flow.
        const double source = (flow - lastFlow) * sampleRate / (hz * 4.0) // radiated: the flow's slope
                              + 0.04 * (random.nextDouble() * 2.0 - 1.0) * flow;
        lastFlow = flow;

        // Formants move smoothly towards the syllable's vowel.
        if (i % 32 == 0)
        {
            const auto& v = vowels[(size_t) s.vowel];
            for (size_t f = 0; f < formants.size(); ++f)
            {
                // Each update covers 8% of the remaining distance, about 63% in 8 ms at 48 kHz.
                // Sample 0 also lands here, so the formants are tuned before their first use.
                currentFreq[f] += (v.freq[f] - currentFreq[f]) * 0.08;
                formants[f].set (currentFreq[f], v.bandwidth[f], sampleRate);
            }
        }

        // The noise lasts until 0.11 s, so it overlaps the vowel's attack by 20 ms.
        const double voiceOnset = s.sibilant ? 0.09 : 0.0;
        double voiced = source * envelope (local - voiceOnset, s.length - voiceOnset, 0.03, 0.06);
        for (auto& f : formants)
            voiced = f.process (voiced);

        double noise = 0.0;
        if (s.sibilant && local >= 0.0 && local < voiceOnset + 0.02)
        {
            const double n = random.nextDouble() * 2.0 - 1.0;
            noise = 0.5 * (sibilantHigh.process (n) - sibilantLow.process (n) * 0.5) * envelope (local, voiceOnset + 0.02, 0.02, 0.03);
        }

        mono[(size_t) i] = (float) (voiced + noise);
    }

    float peak = 0.0f;
    for (auto v : mono)
        peak = std::max (peak, std::abs (v));
    const float gain = peak > 0.0f ? 0.5f / peak : 0.0f; // -6 dBFS peak

    // A second channel is the same voice a little later and quieter, as a second microphone.
    const int offset = (int) std::lround (0.0004 * sampleRate);
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        auto* dst = out.getWritePointer (ch);
        for (int i = 0; i < length; ++i)
        {
            // At 48 kHz the offset is 19 samples, so channel 1 begins with 19 zeros.
            const int src = i - ch * offset;
            dst[i] = src >= 0 ? gain * (ch == 0 ? 1.0f : 0.85f) * mono[(size_t) src] : 0.0f;
        }
    }
    return out;
}
} // namespace corvane
