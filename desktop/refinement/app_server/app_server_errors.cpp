/*
 * Classifies an error object from the app-server as a quota or an engine error. Structured fields
 * are searched through the whole value, and the message text is searched for known phrases; either
 * hit is enough for a quota.
 */
#include "desktop/refinement/app_server/app_server_errors.h"

#include "core/json_writer.h"
#include "core/text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace desktop {

using core::json::JsonValue;

namespace {

bool is_quota_member(JsonValue::Member const& member)
{
    // When `codexErrorInfo` holds an object instead of a string this returns false, and the caller
    // goes on to search inside that object.
    if (member.key == "codexErrorInfo") {
        auto const* text = member.value.as_string();
        return text && (*text == "sessionBudgetExceeded" || *text == "usageLimitExceeded");
    }
    if (member.key == "httpStatusCode")
        return member.value.is_integer() && member.value.as_u64() == 429U;
    return false;
}

bool names_a_quota(std::string_view text)
{
    static constexpr std::array<std::string_view, 6> words { "usage limit", "rate limit", "session budget", "quota", "额度", "限流" };
    auto const lowered = core::to_lowercase(text);
    return std::ranges::any_of(words, [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
}

}

// Recursion ends at scalars, which carry no signal without their key. Its depth follows the
// nesting of the value.
bool contains_quota_signal(JsonValue const& value)
{
    if (auto const* members = value.as_object()) {
        return std::ranges::any_of(*members, [](JsonValue::Member const& member) {
            return is_quota_member(member) || contains_quota_signal(member.value);
        });
    }
    if (auto const* elements = value.as_array())
        return std::ranges::any_of(*elements, [](JsonValue const& element) { return contains_quota_signal(element); });
    return false;
}

std::string compact_json(JsonValue const& value)
{
    return core::json::write_compact(value.to_nlohmann());
}

RefinerError refiner_error_from_value(JsonValue const& error)
{
    auto const* message = error.find("message");
    std::string text = message && message->as_string() ? *message->as_string() : compact_json(error);
    // {"message":"boom","data":{"httpStatusCode":429}} becomes a quota error with the text "boom",
    // although the text names no limit.
    if (contains_quota_signal(error) || names_a_quota(text))
        return RefinerError::quota(std::move(text));
    return RefinerError::engine(std::move(text));
}

}
