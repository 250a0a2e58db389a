/*
 * Turns a wrapper's atomic values and the host's transport into the record the chain runs on. A
 * counter tells each block whether the bound values must be read again; the transport is laid over
 * the record either way.
 */
#include "engine/BlockRunner.h"

#include "engine/Parameters.h"
#include "engine/TempoSync.h"

#include <cmath>
#include <limits>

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
        // Noted before the values are read, so a change that lands during the reading moves the
        // count again and the next block repeats it.
        gatheredChanges = now;
        settings = gatherSettings();
    }

    settings.bpm = transport.bpm.has_value() ? sanitiseTempo (*transport.bpm) : ChainSettings().bpm;
    // Set on every block, since an unchanged block reuses the previous record.
    settings.playing = transport.playing;
    // Out of the tempo range the LFOs cannot keep to the host's beats.
    settings.ppq = transport.ppq.has_value() && std::isfinite (*transport.ppq)
                           && (! transport.bpm.has_value() || *transport.bpm == settings.bpm)
                       ? *transport.ppq
                       : std::numeric_limits<double>::quiet_NaN();
    tempo.store (settings.bpm, std::memory_order_relaxed);

    chain.process (buffer, settings);
}
} // namespace corvane
