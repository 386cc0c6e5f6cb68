// The JSON form of an optional value inside a record the program writes:
// the value, or null when it is absent (a field's value, json_fields.h).
// Pure; any thread.
#pragma once

#include "desktop/records/json_fields.h"

#include <optional>

#include <nlohmann/json.hpp>

namespace desktop {

template<typename T>
nlohmann::ordered_json optional_json(std::optional<T> const& value)
{
    return field_json(value);
}

}
