/*
 * Runs one processor offline, block by block, on looped material. The constructor sets layout,
 * rate and parameters, prepares the processor and warms it up; process then copies material into
 * the block, calls the optional hooks around processBlock and returns the frames done. Speech,
 * burst and silence are made once per rate and channel count and shared between rigs.
 * ParameterAutomation joins in through two of the hooks, working out its values in one and
 * applying them in the other.
 */
#include "tools/bench/ProcessorRig.h"

#include "tools/bench/SpeechMaterial.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace corvane::bench
{
namespace
{
constexpr double materialSeconds = 8.0;

using MaterialKey = std::pair<int, int>; // rate in Hz, channels

// Calls make only on a miss. Map entries do not move when others are added, so returned references
// stay valid, and process can tell materials apart by address.
const juce::AudioBuffer<float>& cached (std::map<MaterialKey, juce::AudioBuffer<float>>& cache, double sampleRate, int numChannels,
                                        const std::function<juce::AudioBuffer<float>()>& make)
{
    const MaterialKey key { (int) sampleRate, numChannels };
    auto it = cache.find (key);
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

// The preset is loaded first because the single values are meant to override it; in the other
// order the preset would overwrite them.
void applySetting (CorvaneProcessor& processor, const SoundSetting& setting)
{
    auto& state = processor.getValueTreeState();
    processor.getPresetManager().loadPreset (setting.preset);
    for (const auto& [id, value] : setting.values)
    {
        // Values are given in the parameter's own units and converted to 0..1 for the host call.
        // An unknown id asserts in debug builds and is skipped in others.
        auto* parameter = state.getParameter (id);
        jassert (parameter != nullptr);
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

namespace
{
// Empty until useMaterialFile sets it; an empty file selects the generated speech.
juce::File& materialFile()
{
    static juce::File file;
    return file;
}

// A recording given instead of the generated material: taken as it is, its channels as the
// setting's (a mono one on both, further ones dropped). Its rate must be the rig's.
juce::AudioBuffer<float> readMaterial (const juce::File& file, double sampleRate, int numChannels)
{
    juce::WavAudioFormat wav;
    // The reader takes over the stream, hence the release; the true has the stream deleted if no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    // Nothing is resampled, so the rates must agree in whole Hz. An empty recording is refused
    // too, since process takes positions modulo the material's length.
    if (reader == nullptr || (int) reader->sampleRate != (int) sampleRate || reader->lengthInSamples <= 0)
    {
        std::fprintf (stderr, "corvane-profile: %s is not a WAV file at %d Hz\n", file.getFullPathName().toRawUTF8(), (int) sampleRate);
        std::exit (2);
    }
    const int n = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> recording ((int) reader->numChannels, n);
    reader->read (&recording, 0, n, 0, true, true);
    juce::AudioBuffer<float> b (numChannels, n);
    // With a mono file both channels of a stereo rig read channel 0; with six channels they read 0
    // and 1.
    for (int ch = 0; ch < numChannels; ++ch)
        b.copyFrom (ch, 0, recording, juce::jmin (ch, recording.getNumChannels() - 1), 0, n);
    return b;
}
} // namespace

// Call this before speech is first asked for: buffers already cached for a rate and channel count
// are not read again.
void ProcessorRig::useMaterialFile (const juce::File& file)
{
    materialFile() = file;
}

const juce::AudioBuffer<float>& ProcessorRig::speech (double sampleRate, int numChannels)
{
    static std::map<MaterialKey, juce::AudioBuffer<float>> cache;
    return cached (cache, sampleRate, numChannels, [&] {
        return materialFile() != juce::File() ? readMaterial (materialFile(), sampleRate, numChannels)
                                              : SpeechMaterial::generate (sampleRate, materialSeconds, numChannels);
    });
}

const juce::AudioBuffer<float>& ProcessorRig::burst (double sampleRate, int numChannels)
{
    // Each kind of material has its own cache, because the key holds only rate and channels and
    // could not tell a burst from speech.
    static std::map<MaterialKey, juce::AudioBuffer<float>> cache;
    return cached (cache, sampleRate, numChannels, [&] { return SpeechMaterial::generateBurst (sampleRate, 2.0, numChannels); });
}

const juce::AudioBuffer<float>& ProcessorRig::silence (double sampleRate, int numChannels)
{
    static std::map<MaterialKey, juce::AudioBuffer<float>> cache;
    return cached (cache, sampleRate, numChannels, [&] {
        juce::AudioBuffer<float> b (numChannels, (int) sampleRate);
        // A new JUCE buffer has undefined contents, so it has to be cleared to be silent. One
        // second is enough, as process loops it.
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
        // The current value becomes the centre of the sweep, so the setting must be applied
        // beforehand. Phases lie 0.37 rad apart, which keeps the parameters from moving in step;
        // skipped switches use up no phase.
        lanes.push_back ({ p, p->getValue(), 0.37 * i++ });
    }
}

// Only stores the values, so the sines are worked out before enterProcessing and stay outside the
// bracketed part. The swing is 0.1 either way, clamped: a centre of 0.95 would peak at 1.05 and is
// held at 1.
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
        lane.parameter->setValue (lane.next);
        // setValue by itself does not call the parameter's listeners, so they are told separately.
        lane.parameter->sendValueChangedMessageToListeners (lane.next);
    }
}

void ParameterAutomation::attach (ProcessorRig& rig)
{
    // Both hooks share ownership, so the lanes live as long as the hooks do. The lanes point at
    // parameters of the rig's own processor, so the hooks must not be moved to another rig.
    auto automation = std::make_shared<ParameterAutomation> (rig.getProcessor(), rig.getOptions());
    rig.prepareBlock = [automation] (std::int64_t block) { automation->compute (block); };
    rig.beforeBlock = [automation] (std::int64_t) { automation->deliver(); };
}

ProcessorRig::ProcessorRig (const SoundSetting& setting, const RigOptions& opts)
    : options (opts), processor (std::make_unique<CorvaneProcessor>())
{
    // Layout, rate and parameters come before prepareToPlay, so that the processor is prepared for
    // the configuration it will run.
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

// The material needs at least as many channels as the rig and must not be empty. Passing a
// different buffer starts it from the beginning, even one that was played earlier.
int ProcessorRig::process (double seconds, const juce::AudioBuffer<float>& material)
{
    if (currentMaterial != &material)
    {
        currentMaterial = &material;
        readPosition = 0;
    }

    const int n = options.blockSize;
    // At least one block is run. The two-second warm-up at 48 kHz and 512 samples takes 187.5,
    // rounded up to 188 blocks.
    const int blocks = juce::jmax (1, (int) std::ceil (seconds * options.sampleRate / n));
    const int length = material.getNumSamples();

    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < options.numChannels; ++ch)
        {
            auto* out = block.getWritePointer (ch);
            const auto* in = material.getReadPointer (ch);
            int pos = readPosition;
            // Copies in pieces so that a block can cross the loop point, even several times if the
            // material is shorter than the block. With 48000 samples and a start at 47616, 384
            // come from the end and 128 from the start; the next block begins at 128.
            for (int done = 0; done < n;)
            {
                const int chunk = juce::jmin (n - done, length - pos);
                juce::FloatVectorOperations::copy (out + done, in + pos, chunk);
                done += chunk;
                pos = (pos + chunk) % length;
            }
        }
        // Moved on only after all channels are copied, so that they read the same stretch.
        readPosition = (readPosition + n) % length;

        if (prepareBlock)
            prepareBlock (blocksDone);
        // The enter and leave hooks bracket beforeBlock and processBlock; prepareBlock and
        // afterBlock run outside them. Work that should not count as processing belongs in those
        // two.
        if (enterProcessing != nullptr)
            enterProcessing();
        if (beforeBlock)
            beforeBlock (blocksDone);
        processor->processBlock (block, midi);
        if (leaveProcessing != nullptr)
            leaveProcessing();
        if (afterBlock)
            afterBlock (block);
        // Counts on across calls and includes the warm-up, so an automation sweep continues
        // smoothly from one call to the next.
        ++blocksDone;
    }
    return blocks * n;
}
} // namespace corvane::bench
