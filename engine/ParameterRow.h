#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "engine/ChainSettings.h"

namespace corvane
{
enum class ParamKind
{
    floating,
    toggle,
    choice
};

enum class ChoiceList
{
    none,
    reverbTypes,
    rateDivisions,
    delayDivisions
};

// How the editor writes a row's value on a knob.
enum class ValueText
{
    number,       // the rounded number
    rate,         // "0.30 Hz", "12.0 Hz"
    division,     // a rate division name
    percent,      // "45%"
    milliseconds, // "12.0 ms"
    kilo,         // "1.2k" from 1000 up, else the rounded number
    lowCut,       // "OFF" at 21 Hz and below, else "120 Hz"
    highCut,      // "OFF" from 19900 Hz up, else "18.0k Hz"
    oneDecimal,   // "10.0"
    multiplier    // "x4"
};

// Where a row's value lands in the settings record: a switch as a bool (above 0.5), a choice as
// its index, anything else as it is. The record's own initial value is the row's default.
struct SettingsField
{
    void (*write) (ChainSettings&, float value) noexcept;
    float (*read) (const ChainSettings&) noexcept;
    float defaultValue;
};

// One row of the parameter vocabulary. IDs are permanent: sessions and presets store them.
struct ParameterInfo
{
    const char* id;
    const char* name;
    ParamKind kind;
    float start, end, step;
    float centre;       // value at half travel; <= start means linear
    float defaultValue; // for choices: the index; for toggles: 0 or 1
    const char* label;
    SettingsField field;
    ChoiceList list = ChoiceList::none;
    ValueText text = ValueText::number;

    // The same row, written on knobs this way.
    constexpr ParameterInfo shownAs (ValueText how) const noexcept
    {
        auto shown = *this;
        shown.text = how;
        return shown;
    }
};

namespace detail
{
template <typename Value>
void assign (Value& member, float value) noexcept
{
    if constexpr (std::is_same_v<Value, bool>)
        member = value > 0.5f;
    else if constexpr (std::is_integral_v<Value>)
        member = (Value) std::lround (value);
    else
        member = value;
}

// The record that holds a member of Owner: the settings themselves, or their FX part for the
// rack effects' records.
template <typename Owner, typename Settings>
constexpr auto& ownerIn (Settings& s) noexcept
{
    if constexpr (std::is_same_v<Owner, ChainSettings>)
        return s;
    else
        return s.fx;
}

template <typename Owner, typename Value>
Owner ownerOf (Value Owner::*);
} // namespace detail

// The field of a member of ChainSettings or of its FxSettings.
template <auto member>
constexpr SettingsField at()
{
    using Owner = decltype (detail::ownerOf (member));
    constexpr ChainSettings initial {};
    return { [] (ChainSettings& s, float value) noexcept { detail::assign (detail::ownerIn<Owner> (s).*member, value); },
             [] (const ChainSettings& s) noexcept { return (float) (detail::ownerIn<Owner> (s).*member); },
             (float) (detail::ownerIn<Owner> (initial).*member) };
}

// A row whose default is its settings field's initial value.
constexpr ParameterInfo row (const char* id, const char* name, ParamKind kind, float start, float end, float step,
                             float centre, const char* label, SettingsField field, ChoiceList list = ChoiceList::none)
{
    return { id, name, kind, start, end, step, centre, field.defaultValue, label, field, list };
}

template <typename... Rows>
constexpr std::array<ParameterInfo, sizeof...(Rows)> rowsOf (Rows... rows)
{
    return { { rows... } };
}

template <size_t... N>
constexpr std::array<ParameterInfo, (N + ... + 0)> concatenate (const std::array<ParameterInfo, N>&... parts)
{
    std::array<ParameterInfo, (N + ... + 0)> all {};
    size_t i = 0;
    auto append = [&all, &i] (const auto& part) {
        for (const auto& r : part)
            all[i++] = r;
    };
    (append (parts), ...);
    return all;
}

namespace rowkinds
{
constexpr auto F = ParamKind::floating;
constexpr auto T = ParamKind::toggle;
constexpr auto C = ParamKind::choice;
} // namespace rowkinds
} // namespace corvane
