// TaskRuntime: runs work off the main thread, detached from its caller.
//
// Any thread may spawn. A task never waits for another task to finish
// before it starts: the runtime grows rather than queue behind a busy
// thread, so a task that blocks for minutes (a dictation stop, a model
// load) cannot starve the ones after it. `spawn` is for command bodies,
// `spawn_blocking` for work that is expected to block for long; both start
// promptly. Nobody joins a task; it reports back itself.
#pragma once

#include "core/error.h"

#include <functional>

namespace platform {

using core::Error;
using core::ErrorOr;

using Task = std::move_only_function<void()>;

class TaskRuntime {
public:
    virtual ~TaskRuntime() = default;

    virtual ErrorOr<void> spawn(Task task) = 0;
    virtual ErrorOr<void> spawn_blocking(Task task) = 0;
};

}
