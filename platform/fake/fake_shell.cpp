/*
 * Stands in for the application shell by recording events and the quit status and by keeping
 * windows under their labels, all guarded by `m_mutex`. The handles given out have a mutex of
 * their own, used only when the shell ends: the destructor drops queued tasks, lets go of its own
 * handle, then waits for the last one.
 */
#include "platform/fake/fake_shell.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// Far beyond what any step a test runs holds a handle for, on a loaded
// machine too.
constexpr auto kHandleWait = std::chrono::seconds(60);

// Three of the directories are errors, so a test that needs one has to pass its own paths.
AppPaths unknown_paths()
{
    auto unknown = [] { return std::unexpected(Error::message("no directory in this test")); };
    return AppPaths(unknown(), unknown(), unknown(), "/tmp");
}

}

FakeShell::FakeShell(FakeShellOptions options)
    : m_main_thread(options.main_thread)
    , m_tasks(options.tasks)
    , m_paths(options.paths ? std::move(*options.paths) : unknown_paths())
    , m_screen(m_main_thread)
    , m_self(this, [this](FakeShell*) {
        // Deletes nothing, since the test owns the object. Notifying under the lock matters: the
        // destructor cannot return from its wait, and destroy the condition variable, until this
        // thread is done with it.
        std::lock_guard lock(m_handles_mutex);
        m_last_handle_gone = true;
        m_handles_released.notify_all();
    })
{
}

FakeShell::~FakeShell()
{
    // A queued task never runs now; the handle it holds goes with it.
    m_tasks.drop_pending_for_testing();
    // Must come before the lock below: if this is the last handle, the deleter runs right here and
    // takes the same mutex.
    m_self.reset();
    std::unique_lock lock(m_handles_mutex);
    if (!m_handles_released.wait_for(lock, kHandleWait, [&] { return m_last_handle_gone; })) {
        std::fputs("FakeShell: a shell handle was still held 60 s after the test ended its shell\n", stderr);
        // Going on would destroy members that the remaining holder may still use.
        std::abort();
    }
}

Window* FakeShell::window(std::string_view label)
{
    return fake_window(label);
}

FakeWindow* FakeShell::fake_window(std::string_view label)
{
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

FakeWindow& FakeShell::add_window_for_testing(std::string label)
{
    std::lock_guard lock(m_mutex);
    auto& slot = m_windows[label];
    // A label added twice gives back the existing window. Windows live behind pointers, so
    // references stay valid as the map grows.
    if (!slot)
        slot = std::make_unique<FakeWindow>(label, m_main_thread);
    return *slot;
}

ErrorOr<void> FakeShell::emit(std::string_view event, PageJson const& payload)
{
    std::lock_guard lock(m_mutex);
    if (m_fail_emits)
        return std::unexpected(Error::message("the shell cannot emit events"));
    m_events.push_back({ .target = std::nullopt, .event = std::string(event), .payload = payload });
    return {};
}

ErrorOr<void> FakeShell::emit_to(std::string_view label, std::string_view event, PageJson const& payload)
{
    std::lock_guard lock(m_mutex);
    if (m_fail_emits)
        return std::unexpected(Error::message("the shell cannot emit events"));
    // Checked before recording, so an event for an unknown label leaves no trace in the list.
    if (!m_windows.contains(label))
        return std::unexpected(Error::message(fmt::format("no window is labelled \"{}\"", label)));
    m_events.push_back({ .target = std::string(label), .event = std::string(event), .payload = payload });
    return {};
}

void FakeShell::quit(int exit_status)
{
    std::lock_guard lock(m_mutex);
    // A second quit overwrites the first status.
    m_quit_status = exit_status;
}

std::vector<EmittedEvent> FakeShell::emitted_events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<EmittedEvent> FakeShell::events_named(std::string_view event) const
{
    std::lock_guard lock(m_mutex);
    std::vector<EmittedEvent> named;
    for (auto const& emitted : m_events) {
        if (emitted.event == event)
            named.push_back(emitted);
    }
    return named;
}

void FakeShell::clear_events()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

void FakeShell::fail_emits_for_testing(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_fail_emits = fail;
}

std::optional<int> FakeShell::quit_status() const
{
    std::lock_guard lock(m_mutex);
    return m_quit_status;
}

}
