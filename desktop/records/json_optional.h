// The JSON form of an optional value inside a record the program writes:
// the value, or null when it is absent. Pure; any thread.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

namespace desktop {

template<typename T>
nlohmann::ordered_json optional_json(std::optional<T> const& value)
{
    if (!value)
        return nullptr;
    return *value;
}

}
