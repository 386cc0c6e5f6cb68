/*
 * Turns a press or release into a start or stop and sends it to the executor. The mode picks the
 * path: toggle mode debounces presses and reads the mirrored session state, hold mode leaves the
 * choice to the shared coordinator. A stop must first claim the `stop_pending` flag, which both
 * paths also read. If no executor takes the action, the claim is withdrawn and a runtime task
 * writes the failure into the Host.
 */
#include "desktop/shortcuts/shortcut_edge.h"

#include "desktop/repository/repository_state.h"
#include "desktop/state/app_state.h"
#include "desktop/state/host.h"
#include "desktop/status/change_host.h"
#include "platform/shell.h"

namespace desktop {

namespace {

std::optional<core::ShortcutAction> toggle_edge(AppState& state, core::ShortcutEdge edge, bool stop_pending, std::chrono::steady_clock::time_point now)
{
    if (edge == core::ShortcutEdge::Release)
        return std::nullopt;
    {
        auto guard = state.last_toggle.lock();
        if (!guard)
            return std::nullopt;
        auto& last = **guard;
        // Presses at 0, 100 and 200 ms give one action: the third is 200 ms after the first but
        // only 100 ms after the second, inside the 160 ms window.
        bool const too_soon = last && now - *last < kToggleDebounce;
        // An ignored press restarts the window too, so a bouncing key
        // gives one action however long it bounces.
        last = now;
        if (stop_pending || too_soon)
            return std::nullopt;
    }
    return toggle_action(state.session_state_mirror->load(std::memory_order_acquire));
}

std::optional<core::ShortcutAction> hold_edge(AppState& state, core::ShortcutEdge edge, bool stop_pending)
{
    auto guard = state.shortcut_coordinator.lock();
    if (!guard)
        return std::nullopt;
    return (*guard)->on_hold_edge(edge, stop_pending ? core::StopPending::Yes : core::StopPending::No);
}

void report_missing_executor(platform::Shell& app, AppState& state)
{
    if (auto guard = state.shortcut_coordinator.lock())
        (*guard)->reset();
    // The edge arrived on a thread that must not wait for the Host lock,
    // which a running dictation may hold for seconds.
    (void)app.task_runtime().spawn([shell = app.weak_from_this(), weak = std::weak_ptr(app.managed_state().get<AppState>())] {
        // Both are held weakly, so a queued report does not keep the shell or the state alive and
        // does nothing once either is gone.
        auto held = shell.lock();
        auto owner = weak.lock();
        if (!held || !owner)
            return;
        (void)change_host(*held, owner->host, [](Host& host) {
            host.microphone_ready = false;
            host.microphone_message = kExecutorUnavailableText;
            host.message = kExecutorUnavailableText;
        });
    });
}

}

std::optional<core::ShortcutAction> toggle_action(core::SessionState state)
{
    // A press stops the recording; while other work runs it is ignored.
    if (state == core::SessionState::Recording)
        return core::ShortcutAction::Stop;
    if (is_busy(state))
        return std::nullopt;
    return core::ShortcutAction::Start;
}

void hand_over_shortcut_action(platform::Shell& app, AppState& state, core::ShortcutAction action)
{
    if (action == core::ShortcutAction::Stop) {
        bool expected = false;
        // When two threads ask for a stop at once, only the one that turns false into true goes
        // on; the other's request is dropped.
        if (!state.stop_pending->compare_exchange_strong(expected, true, std::memory_order_seq_cst))
            return;
    }
    std::optional<core::Sender<core::ShortcutAction>> sender;
    // The sender is copied out so that the send runs after the lock is released; an empty slot
    // counts as a failed send.
    if (auto guard = state.shortcut_sender.lock())
        sender = **guard;
    if (sender && sender->send(action))
        return;
    // Without this, later stops would fail the claim above and toggle presses would be ignored as
    // if a stop were still under way.
    if (action == core::ShortcutAction::Stop)
        state.stop_pending->store(false, std::memory_order_release);
    report_missing_executor(app, state);
}

void handle_shortcut_edge(platform::Shell& app, AppState& state, core::ShortcutEdge edge, std::chrono::steady_clock::time_point now)
{
    // The mode every text describes: without a readable repository, hold.
    auto const mode = state.current_shortcut_mode();
    bool const stop_pending = state.stop_pending->load(std::memory_order_acquire);
    auto action = mode == core::ShortcutMode::Toggle ? toggle_edge(state, edge, stop_pending, now) : hold_edge(state, edge, stop_pending);
    if (action)
        hand_over_shortcut_action(app, state, *action);
}

void handle_shortcut_edge(platform::Shell& app, AppState& state, core::ShortcutEdge edge)
{
    handle_shortcut_edge(app, state, edge, std::chrono::steady_clock::now());
}

}
