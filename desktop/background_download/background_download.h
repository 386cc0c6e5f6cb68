// BackgroundDownload<Policy>: the state of a download that runs on the
// shell's task runtime while the pages watch it (the recognition model, the
// managed browser), and the one way it changes.
//
// The state (`Policy::Inner`) sits in a mutex-guarded value shared with the
// running task. Every start and every cancel begins a new generation, and
// whatever carries an older one (a late progress update, the result of an
// aborted task) is dropped under that mutex. The mutex is held only for
// short edits and copies (and the checks a caller makes in `start` and
// `edit`); every status that leaves it is copied under it, so its ordering
// mark (records/snapshot_sequence.h) is taken there too, and its event goes
// out after the mutex is released. Nobody takes the Host lock while holding
// it. A poisoned mutex answers the policy's fixed status and texts. Any
// thread may call any of it.
//
// The policy, a struct of static members, says what differs:
//   Inner                 holds `std::uint64_t generation`,
//                         `std::optional<std::stop_source> task` (the running
//                         task's abort switch) and the status
//   Status                the record the pages see, with `to_json_value()`
//   kEvent                the event that carries it
//   kStartRefusedText     the refusal of a start when the mutex is poisoned
//   kCancelRefusedText    the same for a cancel
//   snapshot(Inner const&) -> Status   a copy with a fresh ordering mark
//   cancellable(Inner const&) -> bool  whether a cancel has a task to stop
//   cancelled(Inner&)                  the state after a cancel
//   set_failed(Inner&, std::string)    the state after a task failed with
//                                      that user-facing text
#pragma once

#include "core/guarded.h"
#include "desktop/records/result.h"
#include "platform/shell.h"
#include "platform/task_runtime.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

namespace desktop {

// What a start's check decided, under the mutex.
enum class StartChoice : std::uint8_t {
    // Nothing to run (already installed, or a task is running): the answer
    // is the status as the check left it.
    Answer,
    // The check has set the starting state; a new task runs.
    Begin,
};

template<typename Policy>
class BackgroundDownload {
public:
    using Inner = typename Policy::Inner;
    using Status = typename Policy::Status;
    using Shared = std::shared_ptr<core::Guarded<Inner>>;
    using Reply = Result<Status>;

    // `unreadable` is the answer while the mutex is poisoned (unstamped).
    BackgroundDownload(Inner initial, Status unreadable)
        : m_state(std::make_shared<core::Guarded<Inner>>(std::move(initial)))
        , m_unreadable(std::move(unreadable))
    {
    }

    Shared const& state() const { return m_state; }

    Status status() const
    {
        return edit([](Inner&) { });
    }

    // Applies `change(Inner&)` and answers the status it left; nothing is
    // emitted.
    template<typename Change>
    Status edit(Change&& change) const
    {
        auto guard = m_state->lock();
        if (!guard)
            return m_unreadable;
        change(**guard);
        return Policy::snapshot(**guard);
    }

    // `check(Inner&)` answers a refusal text, `StartChoice::Answer` or
    // `StartChoice::Begin`. On Begin a new generation starts with a fresh
    // abort switch, the starting status is emitted, and
    // `job(generation, stop_token)` gives the task body that is spawned
    // (blocking). A task the runtime cannot take ends failed with
    // `spawn_failure(reason)`'s text, and the answer is the status after it.
    template<typename Check, typename Job, typename SpawnFailure>
    Reply start(platform::Shell& app, Check&& check, Job&& job, SpawnFailure&& spawn_failure) const
    {
        std::uint64_t generation = 0;
        std::stop_source task;
        Status started;
        {
            auto guard = m_state->lock();
            if (!guard)
                return std::unexpected(Policy::kStartRefusedText);
            auto& inner = **guard;
            Result<StartChoice> choice = check(inner);
            if (!choice)
                return std::unexpected(std::move(choice).error());
            if (*choice == StartChoice::Answer)
                return Policy::snapshot(inner);
            generation = ++inner.generation;
            inner.task = task;
            started = Policy::snapshot(inner);
        }
        // Out before the task can send anything of its own; a cancel in
        // between has already flipped the task's switch.
        emit(app, started);

        auto spawned = app.task_runtime().spawn_blocking(job(generation, task.get_token()));
        if (!spawned) {
            std::string text = spawn_failure(spawned.error().text());
            finish(app, m_state, generation, [&](Inner& inner) { Policy::set_failed(inner, std::move(text)); });
            return status();
        }
        return started;
    }

    // Stops the running task, if the policy finds one: a new generation,
    // the abort switch flipped, the cancelled state emitted. Otherwise the
    // status as it is.
    Reply cancel(platform::Shell& app) const
    {
        Status cancelled;
        {
            auto guard = m_state->lock();
            if (!guard)
                return std::unexpected(Policy::kCancelRefusedText);
            auto& inner = **guard;
            if (!Policy::cancellable(inner))
                return Policy::snapshot(inner);
            ++inner.generation;
            if (auto running = std::exchange(inner.task, std::nullopt))
                running->request_stop();
            Policy::cancelled(inner);
            cancelled = Policy::snapshot(inner);
        }
        emit(app, cancelled);
        return cancelled;
    }

    // A task's progress: applies `change(Inner&)` while the state still
    // belongs to `generation` and emits the result. A change may answer
    // false to leave without an event (it must then have changed nothing).
    // True when an event went out.
    template<typename Change>
    static bool update(platform::Shell& app, Shared const& state, std::uint64_t generation, Change&& change)
    {
        return apply(app, state, generation, false, std::forward<Change>(change));
    }

    // A task's result: as `update`, and the task's abort switch is let go.
    template<typename Change>
    static bool finish(platform::Shell& app, Shared const& state, std::uint64_t generation, Change&& change)
    {
        return apply(app, state, generation, true, std::forward<Change>(change));
    }

    // The event with `status`, to every window; a failed emit is ignored.
    static void emit(platform::Shell& app, Status const& status)
    {
        (void)app.emit(Policy::kEvent, status.to_json_value());
    }

private:
    template<typename Change>
    static bool apply(platform::Shell& app, Shared const& state, std::uint64_t generation, bool ends_task, Change&& change)
    {
        Status changed;
        {
            auto guard = state->lock();
            if (!guard || (*guard)->generation != generation)
                return false;
            auto& inner = **guard;
            if constexpr (std::is_same_v<std::invoke_result_t<Change, Inner&>, bool>) {
                if (!change(inner))
                    return false;
            } else {
                change(inner);
            }
            if (ends_task)
                inner.task.reset();
            changed = Policy::snapshot(inner);
        }
        emit(app, changed);
        return true;
    }

    Shared m_state;
    Status m_unreadable;
};

}
