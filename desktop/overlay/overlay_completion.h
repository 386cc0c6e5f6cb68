// The overlay-completion thread: hides the overlay a short while after a
// refinement with progress display has finished (0.7 s), or failed (2.8 s),
// unless something changed meanwhile.
//
// `start_overlay_completion` may be called from any thread (it is called by
// `emit_status` under the Host lock) and never waits: the detached thread
// "zorvane-overlay-completion" takes the Host lock only after its delay and
// only for one short critical section. The hide is posted to the main
// thread while that lock is still held, so a status emitted after the flag
// was cleared always posts its window update behind the hide and is never
// overtaken by it. No status is emitted. The thread holds the shell by a
// weak handle: a shell gone by the end of the delay is left alone.
#pragma once

#include "desktop/overlay/overlay_decision.h"
#include "platform/shell.h"

#include <chrono>
#include <functional>

namespace desktop {

inline constexpr std::chrono::milliseconds kOverlayCompletionShortDelay { 700 };
inline constexpr std::chrono::milliseconds kOverlayCompletionLongDelay { 2800 };
inline constexpr char const* kOverlayCompletionThreadName = "zorvane-overlay-completion";

// The thread's body.
void hide_overlay_after_completion(platform::WeakShell const& shell, CompletionTimer timer);

// Starts the detached thread; a thread that cannot start is ignored (the
// flag then stays set until a later status starts another one).
void start_overlay_completion(platform::Shell& app, CompletionTimer timer);

// Test hooks: what the thread does instead of sleeping (none restores the
// real sleep), and a wait until every started thread has ended.
using CompletionSleep = std::function<void(std::chrono::milliseconds)>;
void set_overlay_completion_sleep_for_testing(CompletionSleep sleep);
void wait_for_overlay_completions_for_testing();

}
