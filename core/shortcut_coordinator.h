// The shortcut's value types: the user's mode, the actions sent to the
// shortcut executor and the hold-mode edge state.
//
// `ShortcutCoordinator` holds no lock of its own; the application keeps it
// behind a lock of its own, so one thread at a time changes it. The mode's
// names are its Variants table.
#pragma once

#include "core/json_variants.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace core {

enum class ShortcutMode : std::uint8_t {
    Hold = 0,
    Toggle = 1,
};

}

// The mode as the settings store it; the order also orders the reader's
// messages. The labels are the mode words the settings summary shows.
template<>
struct core::json::Variants<core::ShortcutMode> {
    static constexpr std::array<std::string_view, 2> names { "hold", "toggle" };
    static constexpr std::array<std::string_view, 2> labels { "按住", "切换" };
};

namespace core {

// The message type of the queue from the shortcut handlers to the shortcut
// executor thread.
enum class ShortcutAction : std::uint8_t {
    Start = 0,
    Stop = 1,
};

enum class ShortcutEdge : std::uint8_t {
    Release,
    Press,
};

enum class StopPending : std::uint8_t {
    No,
    Yes,
};

class ShortcutCoordinator {
public:
    explicit ShortcutCoordinator(ShortcutMode mode)
        : m_mode(mode)
    {
    }

    // Nothing in the system reads the mode back (the shortcut handling takes
    // it from the settings); it is kept as the coordinator was built with it
    // and as the hold-edge rule leaves it.
    ShortcutMode mode() const { return m_mode; }

    // Whether the hold shortcut went down, a start was issued for it, and it
    // has not come up since.
    bool pressed() const { return m_pressed; }

    // A press issues a start once per hold and the matching release a stop;
    // while a stop is pending nothing is issued and a release only forgets
    // the hold. Repeated presses and releases without a press are ignored.
    std::optional<ShortcutAction> on_hold_edge(ShortcutEdge edge, StopPending stop_pending);

    void reset() { m_pressed = false; }

private:
    ShortcutMode m_mode;
    bool m_pressed { false };
};

}
