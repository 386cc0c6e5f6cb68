/*
 * Runs each task on a detached worker thread, reusing a waiting worker when one is free. `spawn`
 * either queues the task for an idle worker or starts a thread that carries it as its first task;
 * `worker_loop` then serves the queue until it times out or the pool closes. The mutex in `State`
 * guards the queue, the counts and `closed`. Each worker shares ownership of `State`, so it can
 * outlive the pool object.
 */
#include "platform/task_runtime_pool.h"

#include "core/exception_filter.h"
#include "core/thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {

struct TaskRuntimePool::State {
    TaskRuntimePoolOptions options;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> queue;
    std::size_t workers { 0 };
    std::size_t idle { 0 };
    bool closed { false };
};

namespace {

void run_filtered(Task& task) noexcept
{
    core::run_logged("a task", task);
}

void worker_loop(std::shared_ptr<TaskRuntimePool::State> const& state, Task first)
{
    run_filtered(first);
    // Releases the first task's captures now; otherwise they would live as long as this worker.
    first = nullptr;
    std::unique_lock lock(state->mutex);
    for (;;) {
        if (state->queue.empty()) {
            ++state->idle;
            bool const woken = state->wake.wait_for(lock, state->options.idle_timeout,
                [&] { return state->closed || !state->queue.empty(); });
            --state->idle;
            // Not woken means the timeout passed with the queue still empty, so no queued task is
            // left behind.
            if (!woken || state->closed) {
                --state->workers;
                return;
            }
        }
        Task task = std::move(state->queue.front());
        state->queue.pop_front();
        lock.unlock();
        run_filtered(task);
        // Whatever the task captured goes away here, outside the lock.
        task = nullptr;
        lock.lock();
    }
}

}

TaskRuntimePool::TaskRuntimePool(TaskRuntimePoolOptions options)
    : m_state(std::make_shared<State>())
{
    m_state->options = options;
}

TaskRuntimePool::~TaskRuntimePool()
{
    // Declared outside the locked block so that the dropped tasks' captures are destroyed after
    // the mutex is free.
    std::deque<Task> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
        dropped.swap(m_state->queue);
    }
    m_state->wake.notify_all();
}

ErrorOr<void> TaskRuntimePool::spawn(Task task)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->closed)
            return std::unexpected(Error::message("the task runtime has shut down"));
        // Queue only when an idle worker is free for this task; a task that
        // had to wait for a busy worker could wait for minutes.
        if (m_state->idle > m_state->queue.size()) {
            // `idle` falls only once a worker wakes, so queued tasks count as claims on it: with
            // one idle worker, a first spawn queues (1 > 0) and an immediate second starts a
            // thread (1 > 1 fails).
            m_state->queue.push_back(std::move(task));
            m_state->wake.notify_one();
            return {};
        }
        // Counted before the thread exists, because the worker subtracts itself when it ends; a
        // failed start takes it back below.
        ++m_state->workers;
    }
    auto thread = core::start_named_thread(
        "zorvane-task",
        [state = m_state, first = std::move(task)]() mutable { worker_loop(state, std::move(first)); },
        { .stack_size = m_state->options.stack_size, .detached = core::Detached::Yes });
    if (!thread) {
        std::lock_guard lock(m_state->mutex);
        --m_state->workers;
        return std::unexpected(thread.error());
    }
    return {};
}

ErrorOr<void> TaskRuntimePool::spawn_blocking(Task task)
{
    // Every worker may block: the pool grows instead of queueing.
    return spawn(std::move(task));
}

std::size_t TaskRuntimePool::worker_count_for_testing() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->workers;
}

std::size_t TaskRuntimePool::idle_count_for_testing() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->idle;
}

}
