// The shortcut's value types: the user's mode, the actions sent to the
// shortcut executor and the hold-mode edge state.
//
// `ShortcutCoordinator` holds no lock of its own; the application keeps it
// behind a lock of its own, so one thread at a time changes it. The name
// lookups are pure and may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace core {

enum class ShortcutMode : std::uint8_t {
    Hold = 0,
    Toggle = 1,
};

// Indexed by the enumerator; the order also orders the reader's messages.
inline constexpr std::array<std::string_view, 2> SHORTCUT_MODE_NAMES { "hold", "toggle" };

// "hold" or "toggle".
std::string_view json_name(ShortcutMode mode);

// The mode whose JSON name is exactly `name` (case matters).
std::optional<ShortcutMode> shortcut_mode_from_name(std::string_view name);

template<typename BasicJson>
void to_json(BasicJson& json, ShortcutMode mode)
{
    json = json_name(mode);
}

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
