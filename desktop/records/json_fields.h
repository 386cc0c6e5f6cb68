// Records the program writes, as nlohmann JSON values from their field
// lists: `fields_json` turns a record into an object whose members follow
// the list (key and member per entry), and `field_json` is the
// value of one field. Pure; any thread.
//
// A field's value is written as: a std::optional as null or its value; a
// std::vector as an array; a record with `to_json_value()` as what that
// answers; a record with a `core::json::Record` field list as its object; a
// float by `float_for_json`; a double as a number, or null when it is not
// finite (as the text writers do); an enum by its wire name; bool, integers
// and strings as themselves.
#pragma once

#include "core/json_record.h"
#include "core/json_variants.h"

#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace desktop {

// A 32-bit float as the double whose shortest form is the float's own
// shortest form (0.1f becomes 0.1, not 0.10000000149011612), so a writer of
// doubles prints what the float means.
double float_for_json(float value);

template<typename T>
nlohmann::ordered_json field_json(T const& value);

namespace detail {

// A field list's entry names its value by `of(record)` (core::json::Field)
// or by a plain member pointer.
template<typename T, typename Field>
auto const& field_value(T const& record, Field const& field)
{
    if constexpr (requires { field.of(record); })
        return field.of(record);
    else
        return record.*(field.member);
}

}

template<typename T, typename Fields>
nlohmann::ordered_json fields_json(T const& record, Fields const& fields)
{
    auto json = nlohmann::ordered_json::object();
    std::apply([&](auto const&... field) { ((json[std::string(field.key)] = field_json(detail::field_value(record, field))), ...); }, fields);
    return json;
}

// A record with a `core::json::Record` field list as its object.
template<core::json::DeclaredRecord T>
nlohmann::ordered_json record_json_value(T const& record)
{
    return fields_json(record, core::json::Record<T>::fields);
}

namespace detail {

template<typename>
inline constexpr bool kIsVector = false;
template<typename U>
inline constexpr bool kIsVector<std::vector<U>> = true;

}

template<typename T>
nlohmann::ordered_json field_json(T const& value)
{
    if constexpr (core::json::kIsOptional<T>) {
        if (!value)
            return nullptr;
        return field_json(*value);
    } else if constexpr (detail::kIsVector<T>) {
        auto list = nlohmann::ordered_json::array();
        for (auto const& element : value)
            list.push_back(field_json(element));
        return list;
    } else if constexpr (requires { value.to_json_value(); }) {
        return value.to_json_value();
    } else if constexpr (core::json::DeclaredRecord<T>) {
        return fields_json(value, core::json::Record<T>::fields);
    } else if constexpr (std::is_same_v<T, float>) {
        return float_for_json(value);
    } else if constexpr (std::is_same_v<T, double>) {
        if (!std::isfinite(value))
            return nullptr;
        return value;
    } else {
        return value;
    }
}

}
