/*
 * Maps modes to and from their names through the header's one table, and turns shortcut edges into
 * start or stop actions according to the remembered hold.
 */
#include "core/state_shortcut.h"

namespace core {

std::string_view json_name(ShortcutMode mode)
{
    // A value outside the table makes `at` throw instead of reading past the end.
    return SHORTCUT_MODE_NAMES.at(static_cast<std::size_t>(mode));
}

std::optional<ShortcutMode> shortcut_mode_from_name(std::string_view name)
{
    for (std::size_t i = 0; i < SHORTCUT_MODE_NAMES.size(); ++i) {
        if (SHORTCUT_MODE_NAMES[i] == name)
            return static_cast<ShortcutMode>(i);
    }
    return std::nullopt;
}

std::optional<ShortcutAction> ShortcutCoordinator::on_hold_edge(ShortcutEdge edge, StopPending stop_pending)
{
    m_mode = ShortcutMode::Hold;
    if (stop_pending == StopPending::Yes) {
        if (edge == ShortcutEdge::Release)
            m_pressed = false;
        return std::nullopt;
    }
    // Press, press, release yields Start, nothing, Stop.
    if (edge == ShortcutEdge::Press && !m_pressed) {
        m_pressed = true;
        return ShortcutAction::Start;
    }
    if (edge == ShortcutEdge::Release && m_pressed) {
        m_pressed = false;
        return ShortcutAction::Stop;
    }
    return std::nullopt;
}

}
