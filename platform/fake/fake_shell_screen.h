// FakeScreen: a Screen for headless tests, with a settable pointer and
// monitors. Main thread only, like the real one (asserted in debug builds);
// the setters may be called from any thread.
#pragma once

#include "platform/main_thread.h"
#include "platform/shell_screen.h"

#include <mutex>
#include <optional>

namespace platform {

class FakeScreen final : public Screen {
public:
    explicit FakeScreen(MainThread const& main_thread);

    ErrorOr<PhysicalPosition> cursor_position() const override;
    ErrorOr<std::vector<Monitor>> monitors() const override;
    ErrorOr<Monitor> primary_monitor() const override;

    // No cursor: `cursor_position` fails.
    void set_cursor_for_testing(std::optional<PhysicalPosition> cursor);
    void set_monitors_for_testing(std::vector<Monitor> monitors, std::optional<std::size_t> primary_index);

private:
    MainThread const& m_main_thread;
    mutable std::mutex m_mutex;
    std::optional<PhysicalPosition> m_cursor;
    std::vector<Monitor> m_monitors;
    std::optional<std::size_t> m_primary;
};

}
