#pragma once

#include "engine/dsp/LinearRamp.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace corvane
{
// The framework's Freeverb network (juce::dsp::Reverb) with the same tunings, parameter scaling,
// smoothing and arithmetic, sample for sample, less its rounding (below). It differs only in how the work is laid out: each
// group of four combs runs over whole stretches that none of them wraps in (four samples of the
// four are loaded at once and transposed, so the damping recursions step side by side, one
// register op per sample), the all-passes run over time four samples at a time, and the
// smoothers' values are worked out per chunk ahead of their use. Every line is longer than a
// vector, so nothing a stretch reads was written in the same stretch. The framework's guard
// against denormals (adding and taking away 0.1 at every stored value) is left out: the chain
// runs with denormals flushed to zero, and the outputs differ by about 1e-6 of the peak.
class FastReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    FastReverb();

    void setParameters (const Parameters& newParams) noexcept;
    const Parameters& getParameters() const noexcept { return parameters; }

    // Sizes the buffers for the rate (allocates) and clears them.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Mono with one channel, stereo with two, in place.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;


private:
    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    static constexpr int numLines = numCombs + numAllPasses;
    static constexpr int combsPerGroup = 4;
    // Samples worked per pass of the network: sets the size of the scratch arrays on the stack.
    static constexpr int maxChunk = 256;

    // Samples past each line's end: a stretch can run on over a wrap to a whole number of
    // vectors, those samples standing in for the line's first ones.
    static constexpr int guard = 3;

    // One channel's delay lines, the combs and then the all-passes, in one allocation.
    struct Channel
    {
        std::vector<float> storage;
        std::array<float*, numLines> data {};
        std::array<int, numLines> size {}, index {};
        std::array<float, numCombs> combLast {}; // the combs' damping states

        // Per run of lines worked together (the two comb groups, the all-passes): samples
        // until the first of them wraps, so a chunk that ends before needs no wrap checks,
        // and the run's shortest line.
        std::array<int, 3> headroom {}, shortest {};

        void setSizes (const std::array<int, numLines>& sizes);
        void clear() noexcept;
        // Calls body (start, m) over [0, n) in stretches none of the run's lines wraps in,
        // advancing their positions.
        template <typename Body>
        void inStretches (int run, int n, Body&& body) noexcept;
    };

    // The comb coefficients of one chunk: while damping or feedback glides, one value per sample
    // (damping also broadcast four-wide, for the recursion); otherwise a single value each.
    struct CombCoefficients
    {
        const float* damp;
        const float* damp1;
        const float* feedback;
        const float* dampBroadcast;
    };

    template <bool gliding>
    static inline void runCombs (Channel& channel, const CombCoefficients& c, const float* input, float* out, int n) noexcept;
    template <bool gliding, bool firstGroup>
    static void runCombGroup (Channel& channel, const CombCoefficients& c, const float* input, float* out,
                              int n) noexcept;
    static inline void runAllPasses (Channel& channel, float* samples, int n) noexcept;

    // One chunk of the wet network for the given channels, out[ch] receiving each one's output.
    void runNetworks (int numChannels, const float* input, float* const* out, int n) noexcept;
    template <int build>
    inline void runNetworksWith (int numChannels, const float* input, float* const* out, int n) noexcept;
    // The AVX2 build (engine/dsp/WideKernels.h).
    void runNetworksWide (int numChannels, const float* input, float* const* out, int n) noexcept;

    Parameters parameters;
    bool parametersSet = false; // until the first setParameters, whose targets always apply
    float gain = 0.015f;

    std::array<Channel, 2> channels;

    LinearRamp damping, feedback, dryGain, wetGain1, wetGain2;
};
} // namespace corvane
