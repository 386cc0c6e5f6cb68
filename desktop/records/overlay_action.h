// OverlayAction: what the overlay's action bar offers the user, and the
// rule that derives it from a message of the ChatGPT refiner.
//
// Pure values and functions; any thread. The action is only ever written
// to JSON (inside the status snapshot), never read back.
#pragma once

#include "core/json_variants.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace desktop {

enum class OverlayAction : std::uint8_t {
    ChatGptLogin = 0,
    BrowserRequired = 1,
};

}

template<>
struct core::json::Variants<desktop::OverlayAction> {
    static constexpr std::array<std::string_view, 2> names { "chatGptLogin", "browserRequired" };
};

namespace desktop {

// Case-sensitive substring tests: a missing browser wins over a missing
// login, and a text that names neither offers nothing.
std::optional<OverlayAction> overlay_action_for_chatgpt_message(std::string_view message);

}
