// OverlayAction: what the overlay's action bar offers the user, and the
// rule that derives it from a message of the ChatGPT refiner.
//
// Pure values and functions; any thread. The action is only ever written
// to JSON (inside the status snapshot), never read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop {

enum class OverlayAction : std::uint8_t {
    ChatGptLogin = 0,
    BrowserRequired = 1,
};

// "chatGptLogin" or "browserRequired".
std::string_view overlay_action_name(OverlayAction action);

// The value of the status key "overlayAction": the action's name, or null.
nlohmann::ordered_json overlay_action_json(std::optional<OverlayAction> action);

// Case-sensitive substring tests: a missing browser wins over a missing
// login, and a text that names neither offers nothing.
std::optional<OverlayAction> overlay_action_for_chatgpt_message(std::string_view message);

}
