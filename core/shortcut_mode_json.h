// Reading a ShortcutMode from JSON, alone: from a JSON text or from an
// already parsed value.
//
// Accepted, as the strict JSON reader reads every value set: the string
// "hold" or "toggle" (case matters), or an object whose one member is
// named so and holds null. Anything else fails with the reader's message
// ("unknown variant `X`, expected `hold` or `toggle`", and from text
// " at line L column C" after it). A `Settings` record reads its
// `shortcutMode` member by the same rule. Pure; any thread may call these.
#pragma once

#include "core/error.h"
#include "core/json_value.h"
#include "core/shortcut_coordinator.h"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace core {

ErrorOr<ShortcutMode> deserialize_shortcut_mode_from_text(std::string_view json_text);
ErrorOr<ShortcutMode> deserialize_shortcut_mode_from_value(json::JsonValue const& value);
ErrorOr<ShortcutMode> deserialize_shortcut_mode_from_value(nlohmann::json const& value);
ErrorOr<ShortcutMode> deserialize_shortcut_mode_from_value(nlohmann::ordered_json const& value);

}
