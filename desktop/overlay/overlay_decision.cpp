#include "desktop/overlay/overlay_decision.h"

#include "desktop/state/host.h"

namespace desktop {

namespace {

// Starting the worker is shown as loading: the first dictation after the
// start waits for it before the microphone opens, and nobody should speak
// into a closed microphone.
bool shows_session(core::SessionState state)
{
    return is_busy(state);
}

OverlayDecision card(HostStatus const& status, CompletionTimer timer)
{
    bool const action = status.overlayAction.has_value();
    return {
        .visible = true,
        .height = action ? kOverlayStackHeight : kOverlayCardHeight,
        .interactive = action,
        .completion_timer = timer,
    };
}

}

OverlayDecision decide_overlay(HostStatus const& status, OverlayNoticeShown notice)
{
    auto const& progress = status.refinementProgress;
    if (status.sessionState == core::SessionState::Completed && status.showRefinementProgressInOverlay && progress && progress->is_finished())
        return card(status, progress->error ? CompletionTimer::Long : CompletionTimer::Short);
    if (shows_session(status.sessionState))
        return card(status, CompletionTimer::None);
    if (notice == OverlayNoticeShown::Yes)
        return card(status, CompletionTimer::None);
    if (status.overlayAction) {
        return {
            .visible = true,
            .height = status.overlayActionAttached ? kOverlayStackHeight : kOverlayBarHeight,
            .interactive = true,
        };
    }
    return { .visible = false, .interactive = false };
}

}
