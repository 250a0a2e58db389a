/*
 * Runs the chain's time-based stages on the vocal block. The chorus and the short verb replace the
 * buffer in place, while the reverb and the delay add their wet signal on top of it. The reverb
 * send copies its input from the buffer itself, but the delay send reads sendBuffer, which has to
 * be filled beforehand. prepareSpace must run before any processing, since it sizes the lines and
 * creates the filter sets that setDelayFilters later overwrites. Lines, filters and phases carry
 * over from block to block.
 */
#include "engine/VocalChain.h"

#include "engine/DesignFrequency.h"
#include "engine/FastTanh.h"
#include "engine/SpaceMath.h"

namespace corvane
{
namespace
{
constexpr float butterworthQ = 0.70710678f;
// A change of delay time glides over this span, 9600 samples at 48 kHz, instead of jumping.
constexpr float delayRampSeconds = 0.2f;
constexpr double wowHz = 0.6;
constexpr double wowDepthSeconds = 0.0015;
constexpr float lofiDrive = 1.5f;

// Framework block over the first c channels and n samples of a buffer.
juce::dsp::AudioBlock<float> blockOf (juce::AudioBuffer<float>& buffer, int c, int n)
{
    return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) c).getSubBlock (0, (size_t) n);
}
} // namespace

void VocalChain::prepareSpace()
{
    vocalChorus.prepare (spec);
    vocalChorus.setRate (0.8f);
    vocalChorus.setDepth (0.25f);
    vocalChorus.setCentreDelay (7.0f);
    vocalChorus.setFeedback (0.0f);

    // Parameters first: preparing snaps the framework's gain smoothers to them, so the first
    // block neither leaks dry signal into the send nor fades the short verb's dry path in.
    shortVerbReverb.setParameters (SpaceMath::shortVerbParameters (0.0f));
    shortVerbReverb.prepare (spec);
    reverb.setParameters (SpaceMath::reverbParameters (ChainSettings {}));
    reverb.prepare (spec);

    preDelayLine.prepare (spec);
    preDelayLine.setMaximumDelayInSamples ((int) sampleRate + 4);
    delayLine.prepare (spec);
    // Four seconds plus a few samples of margin, 192004 samples at 48 kHz.
    delayLine.setMaximumDelayInSamples ((int) (4.0 * sampleRate) + 4);

    // The length of 1 is only a starting value: with delayStarted cleared, the first delay block
    // snaps to its real target.
    delayTime.reset ((int) std::floor (delayRampSeconds * sampleRate));
    delayTime.setCurrentAndTargetValue (1.0f);
    delayStarted = false;
    wowPhase = 0.0;

    // One set per filter kind, shared by both channels; later rebuilds write into these.
    auto lowPass = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, designFrequency (sampleRate, 9000.0f), butterworthQ);
    auto highPass = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 120.0f, butterworthQ);
    delayFilters[0].coefficients = lowPass;
    delayFilters[1].coefficients = lowPass;
    delayFilters[2].coefficients = highPass;
    delayFilters[3].coefficients = highPass;
    // -1 matches neither mode, so the call below cannot return early. It writes through the
    // coefficient pointers, so they must be assigned first.
    delayLofiCache = -1;
    setDelayFilters (false);
}

// Clears the audio history only; the delay time ramp, delayStarted, the wow phase and the filter
// designs stay as they are.
void VocalChain::resetSpace()
{
    vocalChorus.reset();
    shortVerbReverb.reset();
    reverb.reset();
    preDelayLine.reset();
    delayLine.reset();
    for (auto& f : delayFilters)
        f.reset();
}

// Cheap to call per block, as it redesigns only when the mode changes. Writing through filters 0
// and 2 also retunes 1 and 3, which hold the same sets.
void VocalChain::setDelayFilters (bool lofi)
{
    const int state = lofi ? 1 : 0;
    if (state == delayLofiCache)
        return;

    // Written in place into the shared sets: the filters keep their states and nothing is allocated.
    using Array = juce::dsp::IIR::ArrayCoefficients<float>;
    *delayFilters[0].coefficients = Array::makeLowPass (sampleRate, designFrequency (sampleRate, lofi ? 2800.0f : 9000.0f), butterworthQ);
    *delayFilters[2].coefficients = Array::makeHighPass (sampleRate, designFrequency (sampleRate, lofi ? 450.0f : 120.0f), butterworthQ);
    delayLofiCache = state;
}

void VocalChain::processVocalChorus (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s)
{
    vocalChorus.setMix (SpaceMath::vocalChorusMix (s.chorus));

    if (c == 2)
    {
        auto block = blockOf (buffer, c, n);
        vocalChorus.process (juce::dsp::ProcessContextReplacing<float> (block));
        return;
    }

    // The chorus insists on the channel count it was prepared with, so a mono block runs beside
    // a silent scratch channel; the reverb buffer is free until the reverb send refills it.
    reverbBuffer.clear (1, 0, n);
    float* channels[2] = { buffer.getWritePointer (0), reverbBuffer.getWritePointer (1) };
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
    vocalChorus.process (juce::dsp::ProcessContextReplacing<float> (block));
}

// The dry voice passes through the reverb too, so the output replaces the buffer instead of being
// added to it.
void VocalChain::processShortVerb (juce::AudioBuffer<float>& buffer, int c, int n, const ChainSettings& s)
{
    shortVerbReverb.setParameters (SpaceMath::shortVerbParameters (s.shortVerb));
    auto block = blockOf (buffer, c, n);
    shortVerbReverb.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void VocalChain::processReverbSend (juce::AudioBuffer<float>& buffer, const ChainSettings& s, int c, int n)
{
    const float preDelayMs = SpaceMath::preDelayMs (s.revPreDelay, s.revSync, s.bpm);
    preDelayLine.setDelay (SpaceMath::preDelaySamples (preDelayMs, sampleRate));

    for (int ch = 0; ch < c; ++ch)
        reverbBuffer.copyFrom (ch, 0, buffer, ch, 0, n);

    for (int ch = 0; ch < c; ++ch)
    {
        auto* d = reverbBuffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            // Pushing before popping lets a pre-delay of zero return the sample just written.
            preDelayLine.pushSample (ch, d[i]);
            d[i] = preDelayLine.popSample (ch);
        }
    }

    reverb.setParameters (SpaceMath::reverbParameters (s));
    auto block = blockOf (reverbBuffer, c, n);
    reverb.process (juce::dsp::ProcessContextReplacing<float> (block));

    // Widens by scaling the side signal. At width 150, left 1 and right 0 give mid 0.5 and side
    // 0.75, so the outputs become 1.25 and -0.25. The mid, and so the mono sum, is unchanged.
    if (c == 2 && s.revWidth > 100.0f)
    {
        const float sideGain = s.revWidth / 100.0f;
        auto* left = reverbBuffer.getWritePointer (0);
        auto* right = reverbBuffer.getWritePointer (1);
        for (int i = 0; i < n; ++i)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            const float side = (left[i] - right[i]) * 0.5f * sideGain;
            left[i] = mid + side;
            right[i] = mid - side;
        }
    }

    const float returnGain = s.revReturn / 10.0f;
    for (int ch = 0; ch < c; ++ch)
        buffer.addFrom (ch, 0, reverbBuffer, ch, 0, n, returnGain);
}

void VocalChain::processDelaySend (juce::AudioBuffer<float>& buffer, const ChainSettings& s, int c, int n)
{
    const float target = SpaceMath::delayTimeSamples (s.dlyTime, s.bpm, sampleRate);
    // Without this snap the first block would glide up from a length of 1 sample, sweeping the
    // pitch of the echoes.
    if (! delayStarted)
    {
        delayTime.setCurrentAndTargetValue (target);
        delayStarted = true;
    }
    delayTime.setTargetValue (target);

    setDelayFilters (s.dlyLofi);

    const bool lofi = s.dlyLofi;
    const bool pingPong = s.dlyPingPong;
    const float g = s.dlyFeedback / 100.0f;
    const float r = s.dlyReturn / 10.0f;
    const double wowStep = juce::MathConstants<double>::twoPi * wowHz / sampleRate;
    // Peak swing of the wow in samples, 72 at 48 kHz, on either side of the delay time.
    const double wowDepth = wowDepthSeconds * sampleRate;

    const auto* sendL = sendBuffer.getReadPointer (0);
    // In mono both inputs are the same sample, so the ping-pong average below keeps its level.
    const auto* sendR = c > 1 ? sendBuffer.getReadPointer (1) : sendL;
    auto* outL = buffer.getWritePointer (0);
    auto* outR = c > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        // Advanced once per sample and used for both channels, so their taps stay aligned.
        float d = delayTime.getNextValue();
        if (lofi)
        {
            wowPhase += wowStep;
            if (wowPhase > juce::MathConstants<double>::twoPi)
                wowPhase -= juce::MathConstants<double>::twoPi;
            d += (float) (std::sin (wowPhase) * wowDepth);
        }
        // The wow can pull a short delay below one sample, and the newest sample available to a
        // read made before the write is one sample old.
        d = juce::jmax (d, 1.0f);

        const float inL = sendL[i];
        const float inR = sendR[i];

        // Read before this sample's write, so a delay of d returns what went in d samples ago.
        const float tapL = delayLine.popSample (0, d);
        const float tapR = delayLine.popSample (1, d);

        // Low-pass, then high-pass, in the feedback path only. The output takes the raw tap, so
        // the first echo is unfiltered and each further repeat has passed the filters once more.
        float fbL = delayFilters[2].processSample (delayFilters[0].processSample (tapL));
        float fbR = delayFilters[3].processSample (delayFilters[1].processSample (tapR));
        if (lofi)
        {
            // Dividing by the drive keeps quiet repeats near their level while loud ones are held
            // to about 0.67; an input of 1 comes out near 0.6.
            fbL = tanhOfSample (lofiDrive * fbL) / lofiDrive;
            fbR = tanhOfSample (lofiDrive * fbR) / lofiDrive;
        }

        // Input enters the left line only and each line feeds the other. An impulse returns left
        // after d, right after 2d at gain g, then left after 3d at g squared, before filtering.
        if (pingPong)
        {
            delayLine.pushSample (0, (inL + inR) * 0.5f + g * fbR);
            delayLine.pushSample (1, g * fbL);
        }
        else
        {
            delayLine.pushSample (0, inL + g * fbL);
            delayLine.pushSample (1, inR + g * fbR);
        }

        if (outR != nullptr)
        {
            outL[i] += r * tapL;
            outR[i] += r * tapR;
        }
        else
        {
            // Averaging keeps two equal taps at their level; a ping-pong echo, present in one tap
            // at a time, returns at half.
            outL[i] += r * (tapL + tapR) * 0.5f;
        }
    }
}
} // namespace corvane
