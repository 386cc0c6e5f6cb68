#include "desktop/status/overlay_notice.h"

#include "desktop/overlay/overlay_window.h"
#include "desktop/records/app_toast.h"
#include "desktop/records/shell_json.h"
#include "desktop/state/app_state.h"
#include "desktop/status/change_host.h"
#include "platform/shell.h"

#include <atomic>

namespace desktop {

namespace {

std::atomic<std::uint64_t> g_next_overlay_notice { 1 };

void take_back_overlay_notice(platform::WeakShell const& shell, std::uint64_t notice)
{
    auto held = shell.lock();
    if (!held)
        return;
    auto state = held->managed_state().get<AppState>();
    if (!state)
        return;
    (void)change_host(*held, state->host, [notice](Host& host) {
        if (host.overlay_notice != notice)
            return HostChange::Kept;
        host.overlay_notice.reset();
        return HostChange::Changed;
    });
}

}

void show_overlay_notice(platform::Shell& app, AppState& state, std::string text)
{
    auto const notice = g_next_overlay_notice.fetch_add(1, std::memory_order_relaxed);
    // Before the status that shows the window: the page has the text to
    // draw by the time the window is up.
    AppToastPayload const toast { .title = kShortcutRefusedTitle, .message = std::move(text), .tone = "error" };
    (void)app.emit_to(kOverlayWindowLabel, kToastEvent, to_shell_json(toast.to_json_value()));
    auto shown = change_host(app, state.host, [notice](Host& host) { host.overlay_notice = notice; });
    if (!shown)
        return;
    app.main_thread().post_delayed(kOverlayNoticeDuration, [shell = app.weak_from_this(), notice] {
        auto held = shell.lock();
        if (!held)
            return;
        // The Host lock may be held for seconds by a dictation step; the
        // main thread never waits for it.
        (void)held->task_runtime().spawn([shell, notice] { take_back_overlay_notice(shell, notice); });
    });
}

}
