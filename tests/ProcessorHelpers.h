#pragma once

#include <ostream>
#include <vector>

#include "plugin/CorvaneProcessor.h"

namespace corvane::test
{
// Every parameter value and the preset name, for comparing whole states.
struct Snapshot
{
    std::vector<float> values;
    juce::String name;

    bool operator== (const Snapshot& other) const { return values == other.values && name == other.name; }
    bool operator!= (const Snapshot& other) const { return ! (*this == other); }
};

[[maybe_unused]] inline void PrintTo (const Snapshot& s, std::ostream* os)
{
    *os << "\"" << s.name << "\"";
    for (size_t i = 0; i < s.values.size(); ++i)
        *os << (i == 0 ? " { " : ", ") << parameterTable()[i].id << "=" << s.values[i];
    *os << " }";
}

inline Snapshot snapshot (CorvaneProcessor& p)
{
    Snapshot s;
    for (const auto& row : parameterTable())
        s.values.push_back (p.getValueTreeState().getRawParameterValue (row.id)->load());
    s.name = p.getPresetManager().getCurrentPresetName();
    return s;
}

// A parameter's value in its own units.
inline float valueOf (CorvaneProcessor& p, const juce::String& id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

// Sets a parameter in its own units, as a host would.
inline void setValue (CorvaneProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getValueTreeState().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace corvane::test
