#include "core/state_shortcut_json.h"

#include "core/json_reader.h"

#include <span>

namespace {

// A type of this file's own, so that reading a mode alone takes no part in
// how records that hold a mode choose its reader.
struct ModeAlone {
    core::ShortcutMode mode;
};

}

template<>
struct core::json::Reader<ModeAlone> {
    static ReadResult<ModeAlone> read(Decoder& decoder)
    {
        auto const index = TRY(decoder.read_variant(std::span<std::string_view const>(SHORTCUT_MODE_NAMES)));
        return ModeAlone { static_cast<ShortcutMode>(index) };
    }
};

namespace core {

ErrorOr<ShortcutMode> deserialize_shortcut_mode_from_text(std::string_view json_text)
{
    return TRY(json::from_text<ModeAlone>(json_text)).mode;
}

ErrorOr<ShortcutMode> deserialize_shortcut_mode_from_value(json::JsonValue const& value)
{
    return TRY(json::from_value<ModeAlone>(value)).mode;
}

ErrorOr<ShortcutMode> deserialize_shortcut_mode_from_value(nlohmann::json const& value)
{
    return TRY(json::from_value<ModeAlone>(value)).mode;
}

ErrorOr<ShortcutMode> deserialize_shortcut_mode_from_value(nlohmann::ordered_json const& value)
{
    return TRY(json::from_value<ModeAlone>(value)).mode;
}

}
