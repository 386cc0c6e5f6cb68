// Reading the members of DevTools replies and page-script values, which
// come from outside and may have any shape: a member of the wrong type
// counts as missing. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop {

// The member when `value` is an object and the member a string. The view
// points into `value`.
inline std::optional<std::string_view> string_member(nlohmann::json const& value, std::string_view name)
{
    if (!value.is_object())
        return std::nullopt;
    auto const member = value.find(name);
    if (member == value.end() || !member->is_string())
        return std::nullopt;
    return member->get_ref<std::string const&>();
}

// The member when `value` is an object and the member a boolean.
inline std::optional<bool> bool_member(nlohmann::json const& value, std::string_view name)
{
    if (!value.is_object())
        return std::nullopt;
    auto const member = value.find(name);
    if (member == value.end() || !member->is_boolean())
        return std::nullopt;
    return member->get<bool>();
}

}
