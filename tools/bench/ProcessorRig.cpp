/*
 * Feeds one processor with looping test material in fixed-size blocks, and can sweep its
 * parameters while it runs. Construction applies layout, setting and preparation in that order,
 * then plays two seconds through. Later process() calls go on from the stored read position and
 * block index, copying material into one reused buffer that processBlock overwrites in place, with
 * the hooks called around it. Material is generated on first request for a rate and channel count
 * and then shared between rigs. Automation occupies two hooks: values are computed in the first
 * and set in the second.
 */
#include "tools/bench/ProcessorRig.h"

#include "tools/bench/SpeechMaterial.h"

#include <map>

namespace corvane::bench
{
namespace
{
constexpr double materialSeconds = 8.0;

using MaterialKey = std::pair<int, int>; // rate in Hz, channels

const juce::AudioBuffer<float>& cached (std::map<MaterialKey, juce::AudioBuffer<float>>& cache, double sampleRate, int numChannels,
                                        const std::function<juce::AudioBuffer<float>()>& make)
{
    const MaterialKey key { (int) sampleRate, numChannels };
    auto it = cache.find (key);
    // A std::map keeps its entries in place as others are added, so references handed out earlier
    // stay valid. process() depends on this when it tells materials apart by address.
    if (it == cache.end())
        it = cache.emplace (key, make()).first;
    return it->second;
}
} // namespace

void setChannels (CorvaneProcessor& processor, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
}

void applySetting (CorvaneProcessor& processor, const SoundSetting& setting)
{
    auto& state = processor.getValueTreeState();
    // The preset goes first so that the listed values override it.
    processor.getPresetManager().loadPreset (setting.preset);
    for (const auto& [id, value] : setting.values)
    {
        auto* parameter = state.getParameter (id);
        jassert (parameter != nullptr);
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

const juce::AudioBuffer<float>& ProcessorRig::speech (double sampleRate, int numChannels)
{
    static std::map<MaterialKey, juce::AudioBuffer<float>> cache;
    return cached (cache, sampleRate, numChannels, [&] { return SpeechMaterial::generate (sampleRate, materialSeconds, numChannels); });
}

const juce::AudioBuffer<float>& ProcessorRig::burst (double sampleRate, int numChannels)
{
    // Each kind of material needs its own map: the key holds only rate and channels, so a shared
    // one would return speech for a burst.
    static std::map<MaterialKey, juce::AudioBuffer<float>> cache;
    return cached (cache, sampleRate, numChannels, [&] { return SpeechMaterial::generateBurst (sampleRate, 2.0, numChannels); });
}

const juce::AudioBuffer<float>& ProcessorRig::silence (double sampleRate, int numChannels)
{
    static std::map<MaterialKey, juce::AudioBuffer<float>> cache;
    return cached (cache, sampleRate, numChannels, [&] {
        juce::AudioBuffer<float> b (numChannels, (int) sampleRate);
        b.clear();
        return b;
    });
}

ParameterAutomation::ParameterAutomation (CorvaneProcessor& processor, const RigOptions& options)
    : blockSeconds (options.blockSize / options.sampleRate)
{
    int i = 0;
    for (auto* p : processor.getParameters())
    {
        if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
            continue;
        // The phase counts lanes, not parameters, so skipped switches leave no gap: 0, 0.37, 0.74.
        // The base is the value at this moment, so the setting must already be applied.
        lanes.push_back ({ p, p->getValue(), 0.37 * i++ });
    }
}

// Sweeps each lane by 0.1 of its normalised range either side of its base: a base of 0.95 moves
// between 0.85 and a clipped 1.0. At 512 samples and 48 kHz one sweep takes about 281 blocks.
void ParameterAutomation::compute (std::int64_t blockIndex)
{
    const double t = (double) blockIndex * blockSeconds;
    for (auto& lane : lanes)
        lane.next = juce::jlimit (0.0f, 1.0f, lane.base + 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * t / periodSeconds + lane.phase));
}

void ParameterAutomation::deliver()
{
    for (auto& lane : lanes)
    {
        // setValue alone does not tell the listeners, hence the second call.
        lane.parameter->setValue (lane.next);
        lane.parameter->sendValueChangedMessageToListeners (lane.next);
    }
}

void ParameterAutomation::attach (ProcessorRig& rig)
{
    // Both hooks share ownership, so the automation lives as long as either is installed. Its
    // lanes point into the rig's processor and must not be used after the rig is gone.
    auto automation = std::make_shared<ParameterAutomation> (rig.getProcessor(), rig.getOptions());
    rig.prepareBlock = [automation] (std::int64_t block) { automation->compute (block); };
    rig.beforeBlock = [automation] (std::int64_t) { automation->deliver(); };
}

// No hook can be installed yet during the warm-up, so with default options it uses up 188 blocks
// and the first index a hook sees is 188.
ProcessorRig::ProcessorRig (const SoundSetting& setting, const RigOptions& opts)
    : options (opts), processor (std::make_unique<CorvaneProcessor>())
{
    setChannels (*processor, options.numChannels);
    processor->setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    applySetting (*processor, setting);
    processor->prepareToPlay (options.sampleRate, options.blockSize);
    block.setSize (options.numChannels, options.blockSize);

    // Two seconds in, so tails and envelopes run as they would mid-song.
    process (2.0);
}

ProcessorRig::~ProcessorRig() = default;

int ProcessorRig::process (double seconds)
{
    return process (seconds, speech (options.sampleRate, options.numChannels));
}

int ProcessorRig::process (double seconds, const juce::AudioBuffer<float>& material)
{
    // The same buffer continues where the last call stopped; another one starts from its
    // beginning. Material needs at least options.numChannels channels and one sample.
    if (currentMaterial != &material)
    {
        currentMaterial = &material;
        readPosition = 0;
    }

    const int n = options.blockSize;
    // Rounds up to whole blocks: one second at 48 kHz is 93.75 blocks of 512, so 94 run and 48128
    // is returned.
    const int blocks = juce::jmax (1, (int) std::ceil (seconds * options.sampleRate / n));
    const int length = material.getNumSamples();

    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < options.numChannels; ++ch)
        {
            auto* out = block.getWritePointer (ch);
            const auto* in = material.getReadPointer (ch);
            int pos = readPosition;
            for (int done = 0; done < n;)
            {
                // A block may straddle the loop point. The 96000-sample burst has 256 samples left
                // at position 95744, so a block of 512 takes those and then 256 from the start.
                const int chunk = juce::jmin (n - done, length - pos);
                juce::FloatVectorOperations::copy (out + done, in + pos, chunk);
                done += chunk;
                pos = (pos + chunk) % length;
            }
        }
        readPosition = (readPosition + n) % length;

        if (prepareBlock)
            prepareBlock (blocksDone);
        if (enterProcessing != nullptr)
            enterProcessing();
        if (beforeBlock)
            beforeBlock (blocksDone);
        processor->processBlock (block, midi);
        if (leaveProcessing != nullptr)
            leaveProcessing();
        if (afterBlock)
            afterBlock (block);
        ++blocksDone;
    }
    return blocks * n;
}
} // namespace corvane::bench
