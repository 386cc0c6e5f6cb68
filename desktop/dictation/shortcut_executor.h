// The shortcut executor: the one thread ("zorvane-shortcut-worker") that
// runs the dictation steps a shortcut asks for, one at a time, in the
// order they were sent, so the thread that delivered an edge never does
// the recording, recognition or paste itself.
//
// `start_shortcut_executor` is called once, by the setup hook, after the
// AppState was handed to the shell. The thread is detached and lives while
// a sender of its channel exists; `AppState::shortcut_sender` keeps one
// for the life of the program. The thread holds the AppState and the shell
// by weak handles, each taken only for the action it runs: once either is
// gone (the AppState's sender with it) the thread ends without touching
// them.
#pragma once

#include "core/channel.h"
#include "core/shortcut_coordinator.h"
#include "core/thread.h"
#include "desktop/dictation/dictation_steps.h"
#include "desktop/records/result.h"
#include "desktop/state/host_status.h"
#include "platform/shell.h"

#include <functional>
#include <memory>

namespace desktop {

class AppState;

inline constexpr char const* kShortcutExecutorThreadName = "zorvane-shortcut-worker";

// The two dictation steps the executor runs; tests put their own in.
struct ShortcutExecutorSteps {
    std::function<Result<HostStatus>(platform::Shell&, AppState&, FromShortcut)> begin_dictation;
    std::function<Result<HostStatus>(platform::Shell&, AppState&, FromShortcut)> finish_dictation;

    static ShortcutExecutorSteps defaults();
};

Result<void> start_shortcut_executor(platform::Shell& app);

// The same with other steps; with `Detached::No` the thread is handed back
// for a caller that closes the channel and joins it.
Result<core::Thread> start_shortcut_executor_thread(platform::Shell& app, ShortcutExecutorSteps steps, core::Detached detached);

// The thread's body: until the channel closes, a start begins a dictation
// (a failed one forgets the hold) and a stop finishes it and ends the
// pending stop.
void shortcut_executor_loop(platform::WeakShell const& shell, std::weak_ptr<AppState> state, core::Receiver<core::ShortcutAction> receiver, ShortcutExecutorSteps const& steps);

}
