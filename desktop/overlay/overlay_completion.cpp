#include "desktop/overlay/overlay_completion.h"

#include "desktop/overlay/overlay_window.h"
#include "desktop/state/app_state.h"
#include "desktop/state/host.h"
#include "desktop/state/host_access.h"
#include "platform/shell.h"

namespace desktop {

void hide_overlay_after_completion(platform::WeakShell const& shell)
{
    auto held = shell.lock();
    if (!held)
        return;
    auto& app = *held;
    auto state = app.managed_state().get<AppState>();
    if (!state)
        return;
    // Not emitted: the flag is the overlay's, and the hide posted here is
    // what the overlay shows of it; the pages see it with the next status.
    // The hide is posted before the lock is let go (see the header).
    (void)change_host_without_emitting(state->host, [&](Host& host) {
        if (!host.show_refinement_progress_in_overlay || host.session_state() != core::SessionState::Completed)
            return;
        host.show_refinement_progress_in_overlay = false;
        auto* window = app.window(kOverlayWindowLabel);
        if (window == nullptr || !window->exists())
            return;
        app.main_thread().post([window] { hide_overlay_window(*window); });
    });
}

void start_overlay_completion(platform::Shell& app, CompletionTimer timer)
{
    auto const delay = timer == CompletionTimer::Long ? kOverlayCompletionLongDelay : kOverlayCompletionShortDelay;
    app.main_thread().post_delayed(delay, [shell = app.weak_from_this()] {
        auto held = shell.lock();
        if (!held)
            return;
        (void)held->task_runtime().spawn([shell] { hide_overlay_after_completion(shell); });
    });
}

}
