/*
 * Turns the parameter table into the plugin's host parameters and supplies the name lists and beat
 * lengths behind its choices. The layout is built by walking the table in order, with each row's
 * kind picking the parameter class. A choice is held as an index, so the name lists and the beat
 * arrays must keep the same order.
 */
#include "engine/Parameters.h"

#include <atomic>
#include <cmath>
#include <type_traits>

namespace corvane
{
namespace
{
juce::StringArray makeList (std::initializer_list<const char*> items)
{
    juce::StringArray list;
    for (auto* item : items)
        list.add (item);
    return list;
}
} // namespace

// Linear search by exact ID; gives the first matching row of the table, or -1 when there is none.
int findParameterIndex (const juce::String& id)
{
    const auto& rows = parameterTable();
    for (size_t i = 0; i < rows.size(); ++i)
        if (id == rows[i].id)
            return (int) i;
    return -1;
}

const juce::StringArray& rateDivisions()
{
    static const juce::StringArray list = makeList ({ "1/1", "1/2", "1/4", "1/4D", "1/4T", "1/8", "1/8D", "1/8T", "1/16", "1/16T", "1/32" });
    return list;
}

const juce::StringArray& delayDivisions()
{
    static const juce::StringArray list = makeList ({ "1/4", "1/4D", "1/4T", "1/8", "1/8D", "1/8T", "1/16", "1/16D" });
    return list;
}

const juce::StringArray& reverbTypes()
{
    static const juce::StringArray list = makeList ({ "Cave", "Hall", "Room", "Plate" });
    return list;
}

const juce::StringArray& choiceNames (ChoiceList list)
{
    // An empty list that outlives the call, so rows without choices can also get a reference.
    static const juce::StringArray none;
    switch (list)
    {
        case ChoiceList::reverbTypes: return reverbTypes();
        case ChoiceList::rateDivisions: return rateDivisions();
        case ChoiceList::delayDivisions: return delayDivisions();
        case ChoiceList::none: break;
    }
    return none;
}

const std::array<double, 11>& rateDivisionBeats()
{
    static constexpr std::array<double, 11> beats { 4.0, 2.0, 1.0, 1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };
    return beats;
}

// Pairs with delayDivisions by index: "1/16D", the last, is 0.25 * 1.5 = 0.375.
const std::array<double, 8>& delayDivisionBeats()
{
    static constexpr std::array<double, 8> beats { 1.0, 1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25, 0.375 };
    return beats;
}

namespace
{
// A switch that holds only 0 or 1, whatever a host writes: the framework's keeps the raw
// number, so a host reads back 0.905 where the state says 1, and a restore of that 1 changes
// nothing and leaves the host's scrambled value standing. The framework's own value stays
// unused; get() is not for this class (it reads that value).
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    SwitchParameter (const juce::ParameterID& id, const juce::String& displayName, bool on)
        : juce::AudioParameterBool (id, displayName, on), state (on ? 1.0f : 0.0f)
    {
    }

private:
    float getValue() const override { return state.load (std::memory_order_relaxed); }
    // A host writing 0.905 reads back 1, and exactly 0.5 counts as on. Relaxed order is enough
    // because the value stands alone and no other data is published with it.
    void setValue (float newValue) override { state.store (newValue >= 0.5f ? 1.0f : 0.0f, std::memory_order_relaxed); }

    std::atomic<float> state;
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& p : parameterTable())
    {
        const juce::ParameterID pid { p.id, 1 };

        switch (p.kind)
        {
            case ParamKind::floating:
            {
                juce::NormalisableRange<float> range (p.start, p.end, p.step);
                // The skew puts the centre at half travel: for 0 to 10 with a centre of 2.5, a
                // normalised 0.5 gives 2.5. A centre at or below the start leaves the range
                // linear, as the skew formula needs a centre inside the range.
                if (p.centre > p.start)
                    range.setSkewForCentre (p.centre);
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    pid, p.name, range, p.defaultValue,
                    juce::AudioParameterFloatAttributes().withLabel (p.label)));
                break;
            }
            case ParamKind::toggle:
                layout.add (std::make_unique<SwitchParameter> (pid, p.name, p.defaultValue > 0.5f));
                break;
            case ParamKind::choice:
            {
                // The row keeps its default as a float, here the index of a name in the list.
                layout.add (std::make_unique<juce::AudioParameterChoice> (pid, p.name, choiceNames (p.list), (int) p.defaultValue));
                break;
            }
        }
    }

    return layout;
}
} // namespace corvane
