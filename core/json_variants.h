// The one way to name an enum's wire values: `core::json::Variants<E>`.
//
// Specialise it once, beside the enum:
//
//     enum class Mode : std::uint8_t { Fast, Exact };
//
//     template<> struct core::json::Variants<Mode> {
//         static constexpr std::array<std::string_view, 2> names { "fast", "exact" };
//         // Only for a set the user sees: its display labels, in the same order.
//         static constexpr std::array<std::string_view, 2> labels { "快速", "精确" };
//     };
//
// `names` holds the wire names (what JSON, the data file, the worker and
// the pages carry, compared exactly) in the order of the enum's values,
// which run 0, 1, 2, ... Every reading and writing goes through this table:
// the strict JSON reader reads such an enum by it (json_reader.h),
// `wire_name` writes it (and nlohmann's JSON values, below),
// `from_wire_name` looks a name up, `label` shows it.
// No switch or second table names the values anywhere else.
//
// Pure constant lookups; any thread. A valid value always has a name (and a
// label, where the set has labels).
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

namespace core::json {

template<typename E>
struct Variants;

template<typename E>
concept NamedEnum = std::is_enum_v<E> && requires { Variants<E>::names; };

template<typename E>
concept LabelledEnum = NamedEnum<E> && requires { Variants<E>::labels; };

template<NamedEnum E>
constexpr std::size_t variant_count()
{
    return Variants<E>::names.size();
}

template<NamedEnum E>
constexpr std::string_view wire_name(E value)
{
    auto const index = static_cast<std::size_t>(value);
    assert(index < variant_count<E>());
    return Variants<E>::names[index];
}

// Exact, case-sensitive match; anything else is no value.
template<NamedEnum E>
constexpr std::optional<E> from_wire_name(std::string_view name)
{
    auto const& names = Variants<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template<LabelledEnum E>
constexpr std::string_view label(E value)
{
    static_assert(Variants<E>::labels.size() == Variants<E>::names.size(), "a label for every value");
    auto const index = static_cast<std::size_t>(value);
    assert(index < variant_count<E>());
    return Variants<E>::labels[index];
}

}

// nlohmann::json and nlohmann::ordered_json write such an enum as its wire
// name, wherever a value of it is assigned or converted.
template<core::json::NamedEnum E>
struct nlohmann::adl_serializer<E, void> {
    template<typename BasicJson>
    static void to_json(BasicJson& json, E value)
    {
        json = core::json::wire_name(value);
    }
};
