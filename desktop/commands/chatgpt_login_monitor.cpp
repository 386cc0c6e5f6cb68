/*
 * Waits on a detached thread for a ChatGPT login and then marks the refiner as available. Two
 * atomics in the commands' state steer it: the running flag keeps a second monitor from starting,
 * and the generation tells a monitor whether a logout or a later monitor has replaced it. The
 * starter sets both and passes its generation to the thread, which compares it before touching the
 * flag or the host.
 */
#include "desktop/commands/chatgpt_login_monitor.h"

#include "core/thread.h"
#include "desktop/chatgpt_bridge/login_wait.h"
#include "desktop/overlay/overlay_window.h"
#include "desktop/records/app_toast.h"
#include "desktop/records/shell_json.h"
#include "desktop/state/app_state.h"
#include "desktop/state/host.h"
#include "desktop/status/change_host.h"
#include "platform/shell.h"

namespace desktop {

namespace {

// A wait registered in the managed state goes before the built-in one, which captures port and
// host by value for use on the monitor's thread.
ChatGptLoginWait login_wait_for(platform::Shell& app, ChatGptCommandsView const& state)
{
    if (auto registered = app.managed_state().get<ChatGptLoginWait>())
        return *registered;
    auto const& bridge = state.refinement_pipeline.config().chatgpt;
    return { .wait = [port = bridge.debug_port, host = bridge.site.host](std::chrono::milliseconds timeout) {
        return wait_for_chatgpt_login_and_close(timeout, port, host);
    } };
}

bool is_current(ChatGptCommandsView const& state, std::uint32_t generation)
{
    return state.login_generation.load(std::memory_order_acquire) == generation;
}

void run_login_monitor(platform::WeakShell const& shell, std::uint32_t generation, ChatGptLoginWait const& login)
{
    auto const waited = login.wait(kLoginMonitorWait);

    // The shell is held weakly during the wait, so a waiting monitor does not keep it alive.
    auto held = shell.lock();
    if (!held)
        return;
    auto& app = *held;
    auto state = app.managed_state().get<AppState>();
    if (!state || !is_current(*state, generation))
        return;
    // Cleared after the generation check, since a stale monitor would free its successor's flag; a
    // failed wait clears it too, so that another login can be monitored.
    state->login_monitor_running.store(false, std::memory_order_release);
    if (!waited)
        return;

    // The generation is compared again inside the change: a logout raises it before changing the
    // host, so a late login result does not overwrite the logged-out state.
    auto const changed = change_host(app, state->host, [&](Host& host) {
        if (!is_current(*state, generation))
            return HostChange::Kept;
        host.text_refiner_available = true;
        host.text_refiner_message = kChatGptLoginDoneRefinerText;
        host.overlay_action.reset();
        host.overlay_action_attached = false;
        if (!is_busy(host.session_state()))
            host.message = kChatGptLoginDoneMessage;
        return HostChange::Changed;
    });
    // A newer monitor or a logout took over; a poisoned lock still ends
    // with the toast, the login having happened.
    if (changed && *changed == HostChange::Kept)
        return;
    send_logged_in_toast(app);
}

}

void send_logged_in_toast(platform::Shell& app)
{
    AppToastPayload const toast { .title = "登录成功", .message = "ChatGPT 已连接，登录窗口已自动关闭。", .tone = "success" };
    (void)app.emit_to(kMainWindowLabel, kToastEvent, to_shell_json(toast.to_json_value()));
}

void start_chatgpt_login_monitor(platform::Shell& app, ChatGptCommandsView const& state)
{
    bool idle = false;
    if (!state.login_monitor_running.compare_exchange_strong(idle, true, std::memory_order_acq_rel, std::memory_order_acquire))
        return;
    // `fetch_add` returns the old value: from 4, this monitor gets 5, and a logout that makes it 6
    // ends its claim.
    auto const generation = state.login_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
    auto started = core::start_named_thread(kLoginMonitorThreadName,
        [shell = app.weak_from_this(), generation, login = login_wait_for(app, state)] { run_login_monitor(shell, generation, login); },
        { .detached = core::Detached::Yes });
    // After a failed start no thread will clear the flag, so it is given back here, unless the
    // generation has moved on.
    if (!started && is_current(state, generation))
        state.login_monitor_running.store(false, std::memory_order_release);
}

}
