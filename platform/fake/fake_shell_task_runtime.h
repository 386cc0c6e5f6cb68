// FakeTaskRuntime: a TaskRuntime for headless tests.
//
// `Threads` runs every task on a real thread of its own, as the pool does
// (`wait_for_tasks_for_testing` waits until all have ended); `Inline` runs
// it inside `spawn`; `Queued` keeps it until `run_pending_for_testing`.
// Counts which entry was used. Any thread.
#pragma once

#include "platform/task_runtime.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace platform {

enum class FakeTaskMode {
    Threads,
    Inline,
    Queued,
};

class FakeTaskRuntime final : public TaskRuntime {
public:
    explicit FakeTaskRuntime(FakeTaskMode mode = FakeTaskMode::Threads);
    ~FakeTaskRuntime() override;

    ErrorOr<void> spawn(Task task) override;
    ErrorOr<void> spawn_blocking(Task task) override;

    void set_mode_for_testing(FakeTaskMode mode);
    // Makes the next spawns fail, as a runtime that cannot start a thread.
    void fail_spawns_for_testing(bool fail);
    std::size_t run_pending_for_testing();
    // Forgets the queued tasks without running them.
    void drop_pending_for_testing();
    void wait_for_tasks_for_testing();

    std::size_t spawned_count() const;
    std::size_t blocking_count() const;

private:
    ErrorOr<void> start(Task task, std::size_t& counter);

    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    FakeTaskMode m_mode;
    bool m_fail { false };
    std::deque<Task> m_queue;
    std::size_t m_running { 0 };
    std::size_t m_spawned { 0 };
    std::size_t m_blocking { 0 };
};

}
