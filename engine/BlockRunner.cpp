#include "engine/BlockRunner.h"

#include "engine/Parameters.h"
#include "engine/TempoSync.h"

namespace corvane
{
void BlockRunner::bind (const Values& rowValues)
{
    jassert (rowValues.size() == parameterTable().size());
    values = rowValues;
    valuesChanged();
}

void BlockRunner::prepare (double sampleRate, int maximumBlockSize)
{
    chain.prepare (sampleRate, maximumBlockSize);
}

void BlockRunner::reset()
{
    chain.reset();
}

ChainSettings BlockRunner::gatherSettings() const noexcept
{
    ChainSettings s;
    const auto& table = parameterTable();
    for (size_t i = 0; i < values.size(); ++i)
        table[i].field.write (s, values[i]->load (std::memory_order_relaxed));
    return s;
}

void BlockRunner::process (juce::AudioBuffer<float>& buffer, const HostTransport& transport) noexcept
{
    if (const auto now = changes.load (std::memory_order_acquire); now != gatheredChanges)
    {
        gatheredChanges = now;
        settings = gatherSettings();
    }

    settings.bpm = transport.bpm.has_value() ? sanitiseTempo (*transport.bpm) : ChainSettings().bpm;
    tempo.store (settings.bpm, std::memory_order_relaxed);

    chain.process (buffer, settings);
}
} // namespace corvane
