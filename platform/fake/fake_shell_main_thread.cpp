/*
 * Collects tasks for a main thread that has no event loop; the test drains them itself. Posted
 * tasks wait in `m_queue`, delayed ones in `m_delayed` until a drain finds them due or the test
 * runs them regardless of time. During a drain the draining thread counts as the main thread.
 */
#include "platform/fake/fake_shell_main_thread.h"

#include <algorithm>

namespace platform {

FakeMainThread::FakeMainThread(MainThreadIs main_is)
{
    if (main_is == MainThreadIs::Constructor)
        m_main_thread = std::this_thread::get_id();
}

bool FakeMainThread::is_main_thread() const
{
    std::lock_guard lock(m_mutex);
    auto const self = std::this_thread::get_id();
    return self == m_main_thread || self == m_running_thread;
}

void FakeMainThread::post(std::function<void()> task)
{
    // On the main thread the task runs at once, ahead of anything queued. The check has released
    // the mutex by then, so the task may post again.
    if (is_main_thread()) {
        task();
        return;
    }
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(task));
}

// Marks the current thread as main for one scope. It restores the previous id instead of clearing
// it, so a drain nested in a task leaves the outer one intact.
class FakeMainThread::AsMainThread {
public:
    explicit AsMainThread(FakeMainThread& owner)
        : m_owner(owner)
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_previous = std::exchange(m_owner.m_running_thread, std::this_thread::get_id());
    }
    AsMainThread(AsMainThread const&) = delete;
    AsMainThread& operator=(AsMainThread const&) = delete;
    ~AsMainThread()
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_running_thread = m_previous;
    }

private:
    FakeMainThread& m_owner;
    std::thread::id m_previous;
};

void FakeMainThread::post_delayed(std::chrono::milliseconds delay, std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    m_delayed.push_back({ .due = Clock::now() + delay, .delay = delay, .task = std::move(task) });
}

void FakeMainThread::queue_due_delays()
{
    std::lock_guard lock(m_mutex);
    if (m_delays_held)
        return;
    auto const now = Clock::now();
    // Moves the due tasks to the back. With due times 10, 30, 20 and now at 25, 30 stays in front
    // and 10, 20 are queued; equal times keep their posting order.
    auto const due = std::stable_partition(m_delayed.begin(), m_delayed.end(), [&](Delayed const& delayed) { return delayed.due > now; });
    std::stable_sort(due, m_delayed.end(), [](Delayed const& a, Delayed const& b) { return a.due < b.due; });
    for (auto it = due; it != m_delayed.end(); ++it)
        m_queue.push_back(std::move(it->task));
    m_delayed.erase(due, m_delayed.end());
}

void FakeMainThread::hold_delays_for_testing()
{
    std::lock_guard lock(m_mutex);
    m_delays_held = true;
}

std::vector<std::chrono::milliseconds> FakeMainThread::delays_for_testing() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::chrono::milliseconds> delays;
    for (auto const& delayed : m_delayed)
        delays.push_back(delayed.delay);
    return delays;
}

std::size_t FakeMainThread::run_delayed_for_testing()
{
    std::vector<Delayed> delayed;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out so the tasks run unlocked; a delay posted by one of them waits for a later
        // call. They run in posting order, not by due time, even while delays are held.
        delayed.swap(m_delayed);
    }
    AsMainThread const as_main(*this);
    for (auto& each : delayed)
        each.task();
    return delayed.size();
}

std::size_t FakeMainThread::run_pending_for_testing()
{
    // Done once, so a delay that falls due during the loop waits for the next call.
    queue_due_delays();
    std::size_t ran = 0;
    AsMainThread const as_main(*this);
    for (;;) {
        std::function<void()> task;
        {
            // Held only to take one task, so other threads can post meanwhile, and this loop still
            // runs what they add before it finds the queue empty.
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                break;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
        ++ran;
    }
    return ran;
}

std::size_t FakeMainThread::pending_count_for_testing() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

}
