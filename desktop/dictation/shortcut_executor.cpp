#include "desktop/dictation/shortcut_executor.h"

#include "desktop/records/result.h"
#include "desktop/state/app_state.h"
#include "desktop/status/overlay_notice.h"
#include "platform/shell.h"

namespace desktop {

ShortcutExecutorSteps ShortcutExecutorSteps::defaults()
{
    return { .begin_dictation = desktop::begin_dictation, .finish_dictation = desktop::finish_dictation };
}

void shortcut_executor_loop(platform::WeakShell const& shell, std::weak_ptr<AppState> weak_state, core::Receiver<core::ShortcutAction> receiver, ShortcutExecutorSteps const& steps)
{
    for (;;) {
        auto action = receiver.recv();
        if (!action)
            break;
        auto held = shell.lock();
        auto state = weak_state.lock();
        if (!held || !state)
            return;
        auto& app = *held;
        if (*action == core::ShortcutAction::Start) {
            // A start that failed must not leave the hold key counted as
            // down, or the next hold press would be taken for a repeat. The
            // press came from wherever the user was: the overlay tells why
            // nothing records.
            if (auto started = steps.begin_dictation(app, *state, FromShortcut::Yes); !started) {
                if (auto guard = state->shortcut_coordinator.lock())
                    (*guard)->reset();
                show_overlay_notice(app, *state, std::move(started).error());
            }
            continue;
        }
        (void)steps.finish_dictation(app, *state, FromShortcut::Yes);
        state->stop_pending->store(false, std::memory_order_release);
    }
    if (auto state = weak_state.lock()) {
        state->stop_pending->store(false, std::memory_order_release);
        if (auto guard = state->shortcut_sender.lock())
            **guard = std::nullopt;
    }
}

Result<core::Thread> start_shortcut_executor_thread(platform::Shell& app, ShortcutExecutorSteps steps, core::Detached detached)
{
    auto state = app.managed_state().get<AppState>();
    auto [sender, receiver] = core::make_channel<core::ShortcutAction>();
    auto thread = core::start_named_thread(
        kShortcutExecutorThreadName,
        [shell = app.weak_from_this(), weak = std::weak_ptr(state), receiver = std::move(receiver), steps = std::move(steps)]() mutable {
            shortcut_executor_loop(shell, std::move(weak), std::move(receiver), steps);
        },
        { .detached = detached });
    if (!thread)
        return std::unexpected("无法启动快捷键后台任务");

    // Without a stored sender the new thread finds its channel closed when
    // this one is dropped, and ends.
    if (!state)
        return std::unexpected("无法保存快捷键后台任务");
    auto guard = state->shortcut_sender.lock();
    if (!guard)
        return std::unexpected("无法保存快捷键后台任务");
    **guard = std::move(sender);
    return std::move(*thread);
}

Result<void> start_shortcut_executor(platform::Shell& app)
{
    auto started = start_shortcut_executor_thread(app, ShortcutExecutorSteps::defaults(), core::Detached::Yes);
    if (!started)
        return std::unexpected(started.error());
    return {};
}

}
