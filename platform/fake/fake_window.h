// FakeWindow: a Window for headless tests.
//
// Records every operation in order (also the ones that fail) and keeps the state the operations
// leave (size, position, click-through, visibility), so a test can check
// both what was asked and where it ended. Like the real window, every
// operation except `label()` and `exists()` belongs to the main thread of
// the MainThread it was given (asserted in debug builds), and a window that
// no longer exists answers errors. Failures can be injected per operation.
#pragma once

#include "platform/main_thread.h"
#include "platform/window.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace platform {

struct WindowSetInnerSize {
    LogicalSize size;
    bool operator==(WindowSetInnerSize const&) const = default;
};
struct WindowSetPosition {
    PhysicalPosition position;
    bool operator==(WindowSetPosition const&) const = default;
};
struct WindowSetIgnoreCursorEvents {
    IgnoreCursorEvents ignore;
    bool operator==(WindowSetIgnoreCursorEvents const&) const = default;
};
struct WindowShow {
    bool operator==(WindowShow const&) const = default;
};
struct WindowHide {
    bool operator==(WindowHide const&) const = default;
};
struct WindowShowAndFocus {
    bool operator==(WindowShowAndFocus const&) const = default;
};

using WindowOperation = std::variant<WindowSetInnerSize, WindowSetPosition, WindowSetIgnoreCursorEvents, WindowShow, WindowHide, WindowShowAndFocus>;

enum class WindowOperationKind {
    SetInnerSize,
    SetPosition,
    SetIgnoreCursorEvents,
    Show,
    Hide,
    ShowAndFocus,
    CurrentMonitor,
};

class FakeWindow final : public Window {
public:
    FakeWindow(std::string label, MainThread const& main_thread);

    std::string const& label() const override { return m_label; }
    bool exists() const override { return m_exists.load(); }

    ErrorOr<void> set_inner_size(LogicalSize size) override;
    ErrorOr<void> set_position(PhysicalPosition position) override;
    ErrorOr<void> set_ignore_cursor_events(IgnoreCursorEvents ignore) override;
    ErrorOr<void> show() override;
    ErrorOr<void> hide() override;
    ErrorOr<void> show_and_focus() override;
    ErrorOr<Monitor> current_monitor() const override;

    // Any thread.
    std::vector<WindowOperation> operations() const;
    void clear_operations();
    bool visible() const;
    bool focused() const; // by the last show_and_focus; a hide takes it away
    LogicalSize inner_size() const;
    PhysicalPosition position() const;
    IgnoreCursorEvents ignore_cursor_events() const;

    void set_exists_for_testing(bool exists) { m_exists.store(exists); }
    void set_monitor_for_testing(std::optional<Monitor> monitor);
    void fail_for_testing(WindowOperationKind kind, bool fail);

private:
    void record(WindowOperation operation);
    ErrorOr<void> check(WindowOperationKind kind) const;

    std::string m_label;
    MainThread const& m_main_thread;
    std::atomic<bool> m_exists { true };
    mutable std::mutex m_mutex;
    std::vector<WindowOperation> m_operations;
    std::set<WindowOperationKind> m_failing;
    bool m_visible { false };
    bool m_focused { false };
    LogicalSize m_size;
    PhysicalPosition m_position;
    IgnoreCursorEvents m_ignore { IgnoreCursorEvents::No };
    std::optional<Monitor> m_monitor;
};

}
