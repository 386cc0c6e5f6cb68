/*
 * Turns shortcut edges into start and stop actions, using the remembered hold to absorb key
 * repeat.
 */
#include "core/shortcut_coordinator.h"

namespace core {

std::optional<ShortcutAction> ShortcutCoordinator::on_hold_edge(ShortcutEdge edge, StopPending stop_pending)
{
    m_mode = ShortcutMode::Hold;
    // A press is not recorded here, so a repeat arriving after the stop clears can still start.
    if (stop_pending == StopPending::Yes) {
        if (edge == ShortcutEdge::Release)
            m_pressed = false;
        return std::nullopt;
    }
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
