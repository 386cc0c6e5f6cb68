/*
 * Runs tasks in one of three ways, chosen at each spawn. Both spawn entries go through `start`,
 * which differs only in the counter it raises. The mutex guards the mode, queue and counters, but
 * is never held while a task runs, so a task may call back into the runtime. `Threads` tasks are
 * detached, and `m_running` is what the destructor waits on.
 */
#include "platform/fake/fake_shell_task_runtime.h"

#include "core/thread.h"

namespace platform {

FakeTaskRuntime::FakeTaskRuntime(FakeTaskMode mode)
    : m_mode(mode)
{
}

FakeTaskRuntime::~FakeTaskRuntime()
{
    // The threads use this object's counters until they end.
    wait_for_tasks_for_testing();
}

ErrorOr<void> FakeTaskRuntime::spawn(Task task)
{
    return start(std::move(task), m_spawned);
}

ErrorOr<void> FakeTaskRuntime::spawn_blocking(Task task)
{
    return start(std::move(task), m_blocking);
}

ErrorOr<void> FakeTaskRuntime::start(Task task, std::size_t& counter)
{
    FakeTaskMode mode;
    {
        std::lock_guard lock(m_mutex);
        if (m_fail)
            return std::unexpected(Error::message("the task runtime cannot start a task"));
        // An injected failure returns before this, so it is not counted.
        ++counter;
        // The copy decides the rest of the call, since another thread may change `m_mode` once the
        // lock is gone.
        mode = m_mode;
        if (mode == FakeTaskMode::Queued) {
            m_queue.push_back(std::move(task));
            return {};
        }
        // Raised before the thread exists, so a wait that starts in between already sees the task.
        if (mode == FakeTaskMode::Threads)
            ++m_running;
    }
    if (mode == FakeTaskMode::Inline) {
        task();
        return {};
    }
    auto thread = core::start_named_thread(
        "zorvane-task",
        [this, task = std::move(task)]() mutable {
            task();
            // Destroys what the task captured before the count falls, so nothing of it outlives a
            // finished wait.
            task = nullptr;
            std::lock_guard lock(m_mutex);
            --m_running;
            // Notifying under the lock keeps a waiter from returning, and the destructor from
            // ending, while `m_done` is still in use.
            m_done.notify_all();
        },
        { .detached = core::Detached::Yes });
    if (!thread) {
        std::lock_guard lock(m_mutex);
        // No thread will lower the count, and without this a later wait would never end.
        --m_running;
        return std::unexpected(thread.error());
    }
    return {};
}

void FakeTaskRuntime::set_mode_for_testing(FakeTaskMode mode)
{
    std::lock_guard lock(m_mutex);
    m_mode = mode;
}

void FakeTaskRuntime::fail_spawns_for_testing(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_fail = fail;
}

// Takes one task at a time, so tasks queued by a running task also run and count in this call.
std::size_t FakeTaskRuntime::run_pending_for_testing()
{
    std::size_t ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                return ran;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
        ++ran;
    }
}

void FakeTaskRuntime::drop_pending_for_testing()
{
    // Declared outside the lock's scope, so the tasks' captures are destroyed after the mutex is
    // released and may use the runtime.
    std::deque<Task> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_queue);
    }
}

void FakeTaskRuntime::wait_for_tasks_for_testing()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return m_running == 0; });
}

std::size_t FakeTaskRuntime::spawned_count() const
{
    std::lock_guard lock(m_mutex);
    return m_spawned;
}

std::size_t FakeTaskRuntime::blocking_count() const
{
    std::lock_guard lock(m_mutex);
    return m_blocking;
}

}
