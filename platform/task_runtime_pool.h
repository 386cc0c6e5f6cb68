// TaskRuntimePool: the task runtime of the shell, a pool that grows.
//
// Any thread may spawn. A spawned task is handed to an idle worker when
// there is one; otherwise a new worker thread ("zorvane-task") starts for
// it, so no task waits behind a busy one. Workers that stay idle for
// `idle_timeout` end. Tasks run behind a noexcept filter: an exception is
// logged and ends only that task.
//
// Destroying the pool drops tasks not yet started and lets running ones
// finish on their own threads (they are detached by contract); it does not
// wait for them.
#pragma once

#include "platform/task_runtime.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace platform {

struct TaskRuntimePoolOptions {
    std::chrono::milliseconds idle_timeout { std::chrono::seconds(30) };
    std::size_t stack_size { 0 }; // 0: the system default
};

class TaskRuntimePool final : public TaskRuntime {
public:
    explicit TaskRuntimePool(TaskRuntimePoolOptions options = {});
    ~TaskRuntimePool() override;

    TaskRuntimePool(TaskRuntimePool const&) = delete;
    TaskRuntimePool& operator=(TaskRuntimePool const&) = delete;

    ErrorOr<void> spawn(Task task) override;
    ErrorOr<void> spawn_blocking(Task task) override;

    std::size_t worker_count_for_testing() const;
    std::size_t idle_count_for_testing() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}
