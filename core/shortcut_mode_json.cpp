/*
 * Reads a mode from JSON text or an already parsed value; each function forwards to the shared
 * reader templates with ShortcutMode as the target, so one rule covers all the sources.
 */
#include "core/shortcut_mode_json.h"

#include "core/json_reader.h"

namespace core {

ErrorOr<ShortcutMode> deserialize_shortcut_mode_from_text(std::string_view json_text)
{
    return json::from_text<ShortcutMode>(json_text);
}

ErrorOr<ShortcutMode> deserialize_shortcut_mode_from_value(json::JsonValue const& value)
{
    return json::from_value<ShortcutMode>(value);
}

ErrorOr<ShortcutMode> deserialize_shortcut_mode_from_value(nlohmann::json const& value)
{
    return json::from_value<ShortcutMode>(value);
}

ErrorOr<ShortcutMode> deserialize_shortcut_mode_from_value(nlohmann::ordered_json const& value)
{
    return json::from_value<ShortcutMode>(value);
}

}
