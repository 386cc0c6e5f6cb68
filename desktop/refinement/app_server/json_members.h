// Following the members of the app-server's JSON messages, which may have
// any shape: a step that is missing or not an object gives null. Pure.
#pragma once

#include "core/json_value.h"

#include <string>

namespace desktop {

// `value` followed down `keys`, or null.
template<typename... Keys>
core::json::JsonValue const* member(core::json::JsonValue const& value, Keys... keys)
{
    core::json::JsonValue const* current = &value;
    ((current = current ? current->find(keys) : nullptr), ...);
    return current;
}

template<typename... Keys>
std::string const* string_member(core::json::JsonValue const& value, Keys... keys)
{
    auto const* found = member(value, keys...);
    return found ? found->as_string() : nullptr;
}

}
