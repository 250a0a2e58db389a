#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace corvane
{
// The framework's Freeverb network (juce::dsp::Reverb) with the same tunings, parameter scaling,
// smoothing and arithmetic, sample for sample. It differs only in how the work is laid out: the
// block runs in stretches that no line wraps in, each line over the whole stretch (the eight
// comb recursions side by side, four to a register where SSE is available), and while no
// setting glides the gains stay in registers instead of five smoothers stepping per sample.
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
    struct Line
    {
        std::vector<float> buffer;
        int size = 0;
        int index = 0;
        float last = 0.0f; // comb damping state

        void setSize (int newSize);
        void clear() noexcept;
    };

    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;

    // One channel's network with its positions held in locals for the block.
    struct Network
    {
        std::array<float*, numCombs> combData;
        std::array<int, numCombs> combSize, combIndex;
        std::array<float, numCombs> combLast;
        std::array<float*, numAllPasses> allPassData;
        std::array<int, numAllPasses> allPassSize, allPassIndex;

        void load (std::array<Line, numCombs>& c, std::array<Line, numAllPasses>& a) noexcept;
        void store (std::array<Line, numCombs>& c, std::array<Line, numAllPasses>& a) const noexcept;
        // Samples until the first line of this network wraps.
        int room() const noexcept;

        // The framework's per-sample network for m consecutive samples, worked line by line:
        // within a stretch that no line wraps in, every value a line reads was written before
        // the stretch. The coefficients are per sample when gliding, else one value each.
        template <bool gliding>
        void runSegment (const float* input, float* out, int m, const float* damp, const float* damp1,
                         const float* feedbackLevel) noexcept;
    };

    static constexpr int maxSegment = 64;

    // The smoothers' values for one segment while a setting glides.
    struct Glide
    {
        float damp[maxSegment], damp1[maxSegment], feedback[maxSegment];
        float dry[maxSegment], wet1[maxSegment], wet2[maxSegment];
    };

    void stepSmoothers (Glide& g, int m) noexcept;

    bool isSmoothing() const noexcept;
    void processStereoSmoothing (float* left, float* right, int numSamples) noexcept;
    void processMonoSmoothing (float* samples, int numSamples) noexcept;

    Parameters parameters;
    float gain = 0.015f;

    std::array<std::array<Line, numCombs>, 2> combs;
    std::array<std::array<Line, numAllPasses>, 2> allPasses;

    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};
} // namespace corvane
