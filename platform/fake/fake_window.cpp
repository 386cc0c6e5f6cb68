/*
 * Simulates a window as a log of operations plus the state they leave. Each changing operation
 * records itself, then passes `check`, and only then changes the state, so a failed one shows in
 * the log and nowhere else. The mutex guards the log and the state and is taken anew for each
 * step. It is not recursive, so no step may call another while holding it. Existence is a separate
 * atomic, read without the mutex.
 */
#include "platform/fake/fake_window.h"

#include <cassert>
#include <fmt/core.h>

namespace platform {

FakeWindow::FakeWindow(std::string label, MainThread const& main_thread)
    : m_label(std::move(label))
    , m_main_thread(main_thread)
{
}

// Existence comes before the injected failures, so a window that is gone reports that even when
// the operation is also set to fail. The lock ends with this call, which lets the caller take it
// again.
ErrorOr<void> FakeWindow::check(WindowOperationKind kind) const
{
    assert(m_main_thread.is_main_thread() && "window operations belong to the main thread");
    if (!exists())
        return std::unexpected(Error::message(fmt::format("window \"{}\" no longer exists", m_label)));
    std::lock_guard lock(m_mutex);
    if (m_failing.contains(kind))
        return std::unexpected(Error::message(fmt::format("window \"{}\" refused the operation", m_label)));
    return {};
}

void FakeWindow::record(WindowOperation operation)
{
    std::lock_guard lock(m_mutex);
    m_operations.push_back(std::move(operation));
}

ErrorOr<void> FakeWindow::set_inner_size(LogicalSize size)
{
    // Must stay ahead of `check`: TRY returns from the method on an error, and the attempt would
    // be missing from the log.
    record(WindowSetInnerSize { size });
    TRY(check(WindowOperationKind::SetInnerSize));
    std::lock_guard lock(m_mutex);
    m_size = size;
    return {};
}

ErrorOr<void> FakeWindow::set_position(PhysicalPosition position)
{
    record(WindowSetPosition { position });
    TRY(check(WindowOperationKind::SetPosition));
    std::lock_guard lock(m_mutex);
    m_position = position;
    return {};
}

ErrorOr<void> FakeWindow::set_ignore_cursor_events(IgnoreCursorEvents ignore)
{
    record(WindowSetIgnoreCursorEvents { ignore });
    TRY(check(WindowOperationKind::SetIgnoreCursorEvents));
    std::lock_guard lock(m_mutex);
    m_ignore = ignore;
    return {};
}

ErrorOr<void> FakeWindow::show()
{
    record(WindowShow {});
    TRY(check(WindowOperationKind::Show));
    std::lock_guard lock(m_mutex);
    // Focus is left as it was: a window shown again after `hide` is visible but not focused.
    m_visible = true;
    return {};
}

ErrorOr<void> FakeWindow::hide()
{
    record(WindowHide {});
    TRY(check(WindowOperationKind::Hide));
    std::lock_guard lock(m_mutex);
    m_visible = false;
    // A hidden window cannot keep the focus, so both flags fall together.
    m_focused = false;
    return {};
}

ErrorOr<void> FakeWindow::show_and_focus()
{
    record(WindowShowAndFocus {});
    TRY(check(WindowOperationKind::ShowAndFocus));
    std::lock_guard lock(m_mutex);
    m_visible = true;
    m_focused = true;
    return {};
}

// A query, so it is not put in the log, though it can be made to fail like the operations. A
// window without a monitor is an error here, not an empty answer.
ErrorOr<Monitor> FakeWindow::current_monitor() const
{
    TRY(check(WindowOperationKind::CurrentMonitor));
    std::lock_guard lock(m_mutex);
    if (!m_monitor)
        return std::unexpected(Error::message(fmt::format("window \"{}\" is on no monitor", m_label)));
    return *m_monitor;
}

std::vector<WindowOperation> FakeWindow::operations() const
{
    std::lock_guard lock(m_mutex);
    return m_operations;
}

void FakeWindow::clear_operations()
{
    std::lock_guard lock(m_mutex);
    m_operations.clear();
}

// This and the getters below skip `check`, so they work on any thread and still answer the last
// state after the window stops existing.
bool FakeWindow::visible() const
{
    std::lock_guard lock(m_mutex);
    return m_visible;
}

bool FakeWindow::focused() const
{
    std::lock_guard lock(m_mutex);
    return m_focused;
}

LogicalSize FakeWindow::inner_size() const
{
    std::lock_guard lock(m_mutex);
    return m_size;
}

PhysicalPosition FakeWindow::position() const
{
    std::lock_guard lock(m_mutex);
    return m_position;
}

IgnoreCursorEvents FakeWindow::ignore_cursor_events() const
{
    std::lock_guard lock(m_mutex);
    return m_ignore;
}

void FakeWindow::set_monitor_for_testing(std::optional<Monitor> monitor)
{
    std::lock_guard lock(m_mutex);
    m_monitor = std::move(monitor);
}

// Failures are kept as a set, so setting one twice still takes a single call to clear it.
void FakeWindow::fail_for_testing(WindowOperationKind kind, bool fail)
{
    std::lock_guard lock(m_mutex);
    if (fail)
        m_failing.insert(kind);
    else
        m_failing.erase(kind);
}

}
