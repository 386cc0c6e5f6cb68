// The dictation steps: start, stop and cancel of one dictation, the road
// from a shortcut press or a window button to the pasted text and its
// history entry.
//
// `begin_dictation` and `finish_dictation` run on the shortcut executor
// thread or as tasks of the shell's runtime (the window's buttons) and
// hold their thread for the whole step; they never run on the main
// thread. `request_dictation_cancel` takes no lock and never waits: it
// runs on the hostless command lane (the cancel command) or the shortcut
// service's handler thread (Escape); the discarding happens on the thread
// it starts. The flow, its threads, locks and the phase's swaps are told
// in docs/architecture.md.
#pragma once

#include "core/error.h"
#include "desktop/records/result.h"
#include "desktop/state/dictation_phase.h"
#include "desktop/state/host_status.h"

#include <functional>

namespace platform {
class Shell;
}

namespace desktop {

class AppState;

inline constexpr char const* kCancelRequestedEvent = "zorvane://cancel-requested";
inline constexpr char const* kCancelThreadName = "zorvane-cancel-dictation";

// Who asked for the start. A dictation a shortcut started remembers the
// application in front and pastes into it; the flag of the stop does not
// matter (the start's is kept in the capture).
enum class FromShortcut {
    No,
    Yes,
};

// Remembers the paste target (shortcut only), refuses a start that would
// collide with running work, prepares the worker, opens the microphone,
// moves to recording, registers Escape and starts live recognition (after
// loading the model when needed). Success: the status after the capture
// was stored.
Result<HostStatus> begin_dictation(platform::Shell& app, AppState& state, FromShortcut from_shortcut);

// Ends the stored dictation: transcribing, the live text or the whole
// recording recognised, the completion step, and in every ending the WAV
// file removed, the phase ended and Escape unregistered.
Result<HostStatus> finish_dictation(platform::Shell& app, AppState& state, FromShortcut from_shortcut);

// Active -> cancel requested, "zorvane://cancel-requested" to every
// window, and the cancel thread; a request already under way succeeds
// doing nothing; no dictation, or one committing its result: "当前没有可以
// 取消的听写。".
Result<void> request_dictation_cancel(platform::Shell& app, AppState& state);

// Starts the cancel thread for a generation; tests put a failing one in.
using CancelThreadStarter = std::function<Result<void, core::Error>(platform::Shell&, DictationGeneration)>;
Result<void, core::Error> start_cancel_thread(platform::Shell& app, DictationGeneration generation);
Result<void> request_dictation_cancel(platform::Shell& app, AppState& state, CancelThreadStarter const& start_thread);

// The cancel thread's body: discards the generation's capture, cancels a
// running ChatGPT refinement, shows the cancelled status once the Host
// lock is free (unless a dictation step already did), and resets the hold
// key, the pending stop, the phase and Escape, as long as no later
// dictation holds the phase.
void cancel_active_dictation(platform::Shell& app, AppState& state, DictationGeneration generation);

}
