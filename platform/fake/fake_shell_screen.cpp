/*
 * Answers screen queries from values a test stores beforehand. Queries assert the main thread and
 * copy the values out under the mutex, while setters only take the mutex. A missing pointer or
 * primary monitor is an error, but an empty monitor list is a valid answer.
 */
#include "platform/fake/fake_shell_screen.h"

#include <cassert>

namespace platform {

FakeScreen::FakeScreen(MainThread const& main_thread)
    : m_main_thread(main_thread)
{
}

ErrorOr<PhysicalPosition> FakeScreen::cursor_position() const
{
    assert(m_main_thread.is_main_thread());
    std::lock_guard lock(m_mutex);
    if (!m_cursor)
        return std::unexpected(Error::message("the display has no pointer"));
    return *m_cursor;
}

ErrorOr<std::vector<Monitor>> FakeScreen::monitors() const
{
    assert(m_main_thread.is_main_thread());
    std::lock_guard lock(m_mutex);
    return m_monitors;
}

ErrorOr<Monitor> FakeScreen::primary_monitor() const
{
    assert(m_main_thread.is_main_thread());
    std::lock_guard lock(m_mutex);
    // The index is checked here, not when it is set: with two monitors, index 2 fails like no
    // index.
    if (!m_primary || *m_primary >= m_monitors.size())
        return std::unexpected(Error::message("the display names no primary monitor"));
    return m_monitors[*m_primary];
}

void FakeScreen::set_cursor_for_testing(std::optional<PhysicalPosition> cursor)
{
    std::lock_guard lock(m_mutex);
    m_cursor = cursor;
}

void FakeScreen::set_monitors_for_testing(std::vector<Monitor> monitors, std::optional<std::size_t> primary_index)
{
    // One lock covers both values, so no reader pairs the new list with the old index.
    std::lock_guard lock(m_mutex);
    m_monitors = std::move(monitors);
    m_primary = primary_index;
}

}
