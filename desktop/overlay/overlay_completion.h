// The overlay completion: hides the overlay a short while after a
// refinement with progress display has finished (0.7 s), or failed (2.8 s),
// unless something changed meanwhile.
//
// `start_overlay_completion` may be called from any thread (it is called by
// `emit_status` under the Host lock) and never waits: it leaves the delay to
// the main thread's dispatcher (`post_delayed`). The main thread does not
// wait on the Host lock (it takes it only in the setup hook, for the first
// status), so when the delay has passed it hands the check to the task
// runtime, whose task takes the Host lock for one short critical section
// (`change_host_without_emitting`). The hide is posted to the main thread while that lock is still
// held, so a status emitted after the flag was cleared always posts its
// window update behind the hide and is never overtaken by it. No status is
// emitted. Both steps hold the shell by a weak handle: a shell gone by the
// end of the delay is left alone, and a shell that ends drops the delay
// with its dispatcher.
#pragma once

#include "desktop/overlay/overlay_decision.h"
#include "platform/shell.h"

#include <chrono>

namespace desktop {

inline constexpr std::chrono::milliseconds kOverlayCompletionShortDelay { 700 };
inline constexpr std::chrono::milliseconds kOverlayCompletionLongDelay { 2800 };

// The check once the delay has passed: clears the flag and posts the hide
// when the refinement is still the one on show.
void hide_overlay_after_completion(platform::WeakShell const& shell);

// Posts the delayed check; a task that cannot be spawned when the delay has
// passed is ignored (the flag then stays set until a later status posts
// another one).
void start_overlay_completion(platform::Shell& app, CompletionTimer timer);

}
