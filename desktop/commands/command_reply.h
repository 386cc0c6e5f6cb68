// Turning a command's result into its reply: the value as JSON (records
// in their declaration order), or the message unchanged. Pure; any thread.
#pragma once

#include "desktop/records/result.h"
#include "desktop/records/shell_json.h"
#include "platform/command_channel_reply.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// Picks the record overloads by shape: a type joins them by having a const `to_json_value`,
// without a common base class.
template<typename T>
concept JsonRecord = requires(T const& value) {
    { value.to_json_value() } -> std::convertible_to<nlohmann::ordered_json>;
};

template<JsonRecord T>
nlohmann::ordered_json reply_json(T const& value)
{
    return value.to_json_value();
}

template<JsonRecord T>
nlohmann::ordered_json reply_json(std::vector<T> const& values)
{
    // Starts as an explicit array so that an empty vector becomes [] and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (auto const& value : values)
        list.push_back(value.to_json_value());
    return list;
}

inline nlohmann::ordered_json reply_json(std::uint64_t value)
{
    return value;
}

template<typename T>
Result<platform::PageJson> to_reply(Result<T> result)
{
    // An error passes through unchanged, before any JSON is built.
    if (!result)
        return std::unexpected(std::move(result).error());
    // Must be `if constexpr`, since a void result has no value to dereference; its success is sent
    // as null.
    if constexpr (std::is_void_v<T>)
        return platform::PageJson(nullptr);
    else
        return to_shell_json(reply_json(*result));
}

}
