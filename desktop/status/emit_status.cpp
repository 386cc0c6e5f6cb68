/*
 * Builds the status snapshot of an emission and sends it out. Repository values read at that
 * moment replace the Host's copies, the overlay decision is taken from the result, and that same
 * snapshot is emitted and returned.
 */
#include "desktop/status/emit_status.h"

#include "desktop/overlay/overlay_completion.h"
#include "desktop/overlay/overlay_decision.h"
#include "desktop/overlay/overlay_window.h"
#include "desktop/records/shell_json.h"
#include "desktop/repository/json_repository.h"
#include "desktop/repository/repository_state.h"
#include "desktop/state/app_state.h"
#include "platform/shell.h"

namespace desktop {

namespace {

// Empty when no AppState is managed or the repository lock fails; the emission then goes ahead
// with the Host's own values.
std::optional<RepositorySnapshot> repository_snapshot(platform::Shell& app)
{
    auto state = app.managed_state().get<AppState>();
    if (!state)
        return std::nullopt;
    auto snapshot = state->repository_state.with_locked([](RepositoryState const& current) { return current.snapshot(); });
    if (!snapshot)
        return std::nullopt;
    return std::move(*snapshot);
}

}

HostStatus status_for_emission(platform::Shell& app, Host const& host)
{
    // Read before the snapshot: the repository lock is released before the
    // live-status mutex and the worker's process lock are taken.
    auto fresh = repository_snapshot(app);
    auto status = host.status();
    // These members come from one read under one lock, so the settings and the counts match each
    // other.
    if (fresh) {
        status.settings = std::move(fresh->settings);
        status.dictionaryCount = fresh->dictionary_count;
        status.historyCount = fresh->history_count;
        status.persistenceMessage = std::move(fresh->persistence_message);
    }
    return status;
}

void emit_status(platform::Shell& app, Host const& host)
{
    (void)emit_status_and_reply(app, host);
}

HostStatus emit_status_and_reply(platform::Shell& app, Host const& host)
{
    auto status = status_for_emission(app, host);
    auto const decision = decide_overlay(status, host.overlay_notice ? OverlayNoticeShown::Yes : OverlayNoticeShown::No);
    // The posted task may run after this function has returned, so the decision is captured by
    // value, while `app` and the window must still exist when it runs.
    if (auto* window = app.window(kOverlayWindowLabel); window != nullptr && window->exists())
        app.main_thread().post([&app, window, decision] { update_overlay_window(app.screen(), *window, decision); });
    if (decision.completion_timer != CompletionTimer::None)
        start_overlay_completion(app, decision.completion_timer);
    (void)app.emit(kStatusEvent, to_shell_json(status.to_json_value()));
    return status;
}

}
