/*
 * Runs the user's dealings with the ChatGPT bridge: showing the refinement page, logging in and
 * out, applying the model profile and testing a refinement. The login, logout and profile commands
 * ask the refiner and then write the outcome into the host, so that the message, the overlay's
 * action and the reply agree. A login that is not yet complete is handed to the login monitor, and
 * a logout raises the shared generation to make a waiting monitor stale. The test goes through the
 * refinement pipeline instead and reports progress as it runs.
 */
#include "desktop/commands/chatgpt_commands.h"

#include "desktop/chatgpt_bridge/refinement_stage.h"
#include "desktop/commands/chatgpt_login_monitor.h"
#include "desktop/commands/command_views.h"
#include "desktop/insertion/insertion_target.h"
#include "desktop/overlay/overlay_window.h"
#include "desktop/records/app_toast.h"
#include "desktop/records/overlay_action.h"
#include "desktop/records/refiner_options.h"
#include "desktop/records/result.h"
#include "desktop/records/shell_json.h"
#include "desktop/refinement/refinement_pipeline.h"
#include "desktop/refinement/refinement_records.h"
#include "desktop/refinement/refiner_error.h"
#include "desktop/refinement/text_refiner.h"
#include "desktop/state/host.h"
#include "desktop/state/host_access.h"
#include "desktop/state/refinement_progress.h"
#include "desktop/status/change_host.h"
#include "platform/main_thread_call.h"
#include "platform/shell.h"

#include <chrono>
#include <fmt/format.h>
#include <utility>

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char const* kNavigateEvent = "zorvane://navigate";
constexpr auto kWindowOperationWait = std::chrono::seconds(5);

void clear_overlay_action(Host& host)
{
    host.overlay_action.reset();
    host.overlay_action_attached = false;
}

// The overlay action a refiner's failure asks for; offering one turns the
// overlay's progress off, since the action bar takes its place.
void offer_overlay_action(Host& host, std::optional<OverlayAction> action)
{
    host.offer_overlay_action(action);
    host.overlay_action_attached = false;
    // Tests what the host now holds rather than `action`, so the progress setting is left alone
    // when no action is on offer.
    if (host.overlay_action)
        host.show_refinement_progress_in_overlay = false;
}

// Null when the pipeline has no such refiner; the commands turn that into `missing_refiner`, so it
// takes the same path as a failure of the refiner itself.
TextRefiner* chatgpt_refiner(ChatGptCommandsView const& state)
{
    return state.refinement_pipeline.find(TextRefinerProvider::ChatGptWeb);
}

RefinerError missing_refiner()
{
    return RefinerError::not_found("ChatGPT 对话桥接适配器不存在。");
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A session status from the refiner shown as the refiner's state.
Result<HostStatus> show_session_status(platform::Shell& app, ChatGptCommandsView const& state, RefinerSessionStatus const& status,
    char const* poisoned_text)
{
    return change_host_and_reply(app, state.host, poisoned_text, [&](Host& host) {
        host.text_refiner_available = status.ready;
        host.text_refiner_message = status.message;
        clear_overlay_action(host);
        host.message = status.message;
    });
}

// A refiner failure shown in the status line, the message and the overlay;
// the reply is the failure's text either way.
std::string show_refiner_failure(platform::Shell& app, ChatGptCommandsView const& state, RefinerError const& error, std::optional<OverlayAction> action)
{
    // The text is returned even when the host cannot be changed, so the caller still learns why
    // the refiner failed.
    auto text = error.display_text();
    (void)change_host(app, state.host, [&](Host& host) {
        host.text_refiner_available = false;
        host.text_refiner_message = text;
        offer_overlay_action(host, action);
        host.message = text;
    });
    return text;
}

}

Result<void> show_refinement_page(platform::Shell& app)
{
    auto* main = app.window(kMainWindowLabel);
    if (main == nullptr || !main->exists())
        return std::unexpected("没有找到 Zorvane 主窗口。");
    // The window calls run on the main thread, and this thread waits for them with a limit of five
    // seconds. The closure holds the window pointer by value and nothing of this stack frame.
    auto shown = platform::call_on_main_thread(app.main_thread(), kWindowOperationWait, [main]() -> Result<void> {
        if (auto result = main->show(); !result)
            return std::unexpected(fmt::format("无法显示 Zorvane 主窗口：{}", result.error().text()));
        if (auto result = main->show_and_focus(); !result)
            return std::unexpected(fmt::format("无法聚焦 Zorvane 主窗口：{}", result.error().text()));
        return {};
    });
    // Two results are nested: the outer one tells whether the call on the main thread came
    // through, the inner one whether the window could be shown and focused.
    if (!shown)
        return std::unexpected(fmt::format("无法显示 Zorvane 主窗口：{}", shown.error().text()));
    TRY(std::move(*shown));
    if (auto emitted = app.emit_to(kMainWindowLabel, kNavigateEvent, to_shell_json("refinement")); !emitted)
        return std::unexpected(fmt::format("无法打开整理页面：{}", emitted.error().text()));
    return {};
}

Result<HostStatus> open_chatgpt_bridge(platform::Shell& app, ChatGptCommandsView const& state)
{
    if (!change_host(app, state.host, clear_overlay_action))
        return std::unexpected("无法关闭 ChatGPT 登录提示。");

    auto* refiner = chatgpt_refiner(state);
    auto opened = refiner ? refiner->open_interactive() : std::unexpected(missing_refiner());
    if (!opened) {
        // Only a missing browser is offered from here: the login action
        // would open this very window again.
        auto action = overlay_action_for_chatgpt_message(opened.error().display_text());
        if (action != OverlayAction::BrowserRequired)
            action.reset();
        return std::unexpected(show_refiner_failure(app, state, opened.error(), action));
    }

    // The status is stored before the toast or the monitor; if that fails, neither starts.
    auto status = TRY(show_session_status(app, state, *opened, "无法更新 ChatGPT 对话桥接状态。"));
    if (opened->ready)
        send_logged_in_toast(app);
    else
        start_chatgpt_login_monitor(app, state);
    return status;
}

Result<HostStatus> logout_chatgpt_bridge(platform::Shell& app, ChatGptCommandsView const& state)
{
    TRY(refuse_when_host_busy(state.host, "无法读取 Zorvane 当前状态。", "当前正在录音或处理文字，请完成或取消后再退出 ChatGPT。"));

    // Any monitor still waiting now ignores what it sees.
    state.login_generation.fetch_add(1, std::memory_order_acq_rel);
    // Freeing the flag lets a new login start its own monitor while the old one still waits. The
    // generation has to move first: in the other order, a monitor started in between would be made
    // stale by this logout.
    state.login_monitor_running.store(false, std::memory_order_release);

    auto* refiner = chatgpt_refiner(state);
    auto logout = refiner ? refiner->logout_chatgpt() : std::unexpected(missing_refiner());
    if (!logout)
        return std::unexpected(logout.error().display_text());

    auto status = TRY(change_host_and_reply(app, state.host, "无法更新 ChatGPT 登录状态。", [&](Host& host) {
        host.text_refiner_available = false;
        host.text_refiner_message = "ChatGPT 已退出登录；下次使用订阅对话整理前请重新登录。";
        clear_overlay_action(host);
        host.refinement_progress.reset();
        host.message = fmt::format("已清除 Zorvane 专用浏览器中的 ChatGPT 登录状态。{}", logout->note.value_or(""));
    }));
    AppToastPayload const toast { .title = "已退出登录", .message = "Zorvane 专用浏览器的 ChatGPT 会话已清除。", .tone = "info" };
    (void)app.emit_to(kMainWindowLabel, kToastEvent, to_shell_json(toast.to_json_value()));
    return status;
}

Result<HostStatus> apply_chatgpt_profile(platform::Shell& app, ChatGptCommandsView const& state)
{
    // Work in the browser can take the focus, so the insertion target is noted first and restored
    // right after the refiner's call, whether that succeeded or not.
    auto const target = capture_insertion_target(app);
    // Copied out of the host, so the refiner's call runs on its own values after `read_host` has
    // returned.
    auto const profile = read_host(state.host, [](Host const& host) {
        return std::pair(host.settings.chatGptModel, host.settings.chatGptReasoningEffort);
    });
    if (!profile)
        return std::unexpected("无法读取 ChatGPT 配置。");

    auto* refiner = chatgpt_refiner(state);
    auto applied = refiner ? refiner->apply_chatgpt_profile(profile->first, profile->second) : std::unexpected(missing_refiner());
    (void)restore_insertion_target(app, target);

    if (!applied) {
        // Here a login offer is kept too, unlike in `open_chatgpt_bridge`, as the login window is
        // not what just failed.
        auto const action = overlay_action_for_chatgpt_message(applied.error().display_text());
        return std::unexpected(show_refiner_failure(app, state, applied.error(), action));
    }
    return show_session_status(app, state, *applied, "无法更新 ChatGPT 配置状态。");
}

Result<ChatGptBridgeTestResult> test_chatgpt_bridge(platform::Shell& app, ChatGptCommandsView const& state)
{
    // The sample has filler words and a doubled 明天, which gives the refinement something to clean
    // up.
    RefinementRequest request {
        .text = "嗯那个我们明天明天上午十点开会然后讨论 Zorvane 的整理链路",
        .language = "Chinese",
    };
    auto const started = change_host(app, state.host, [&](Host& host) {
        host.show_refinement_progress_in_overlay = false;
        start_refinement_progress(host);
        request.codex_effort = host.settings.codexReasoningEffort;
        request.codex_model = host.settings.codexModel;
        request.codex_speed = host.settings.codexSpeed;
    });
    if (!started)
        return std::unexpected("无法读取 ChatGPT 测试设置。");

    auto const start = Clock::now();
    // Borrows `app` and `state` by reference, so it must not be called after this command has
    // returned.
    request.progress = [&app, &state](RefinementProgressUpdate update) {
        (void)change_host(app, state.host, [&](Host& host) { apply_refinement_progress(host, update); });
    };
    auto const outcome = state.refinement_pipeline.refine(TextRefinerProvider::ChatGptWeb, request);

    // The provider in the outcome decides: text that came from another provider counts as a failed
    // test, even if it is usable.
    if (outcome.provider == TextRefinerProvider::ChatGptWeb) {
        (void)change_host(app, state.host, [&](Host& host) {
            clear_overlay_action(host);
            // The progress may be gone by now, since a logout resets it.
            if (!host.refinement_progress)
                host.refinement_progress.emplace();
            // This is the time measured around the whole refinement; the reply carries the
            // pipeline's own latency instead, or 0 when it gave none.
            host.refinement_progress->zorvaneCompletedSeconds = seconds_since(start);
            host.message = "Zorvane 已读取并校验整理结果。";
        });
        return ChatGptBridgeTestResult { .text = outcome.text, .latencySeconds = outcome.latency_seconds.value_or(0) };
    }

    auto warning = outcome.warning.value_or("ChatGPT 对话整理没有返回有效结果。");
    (void)change_host(app, state.host, [&](Host& host) {
        fail_refinement_progress(host, warning, seconds_since(start));
        offer_overlay_action(host, overlay_action_for_chatgpt_message(warning));
    });
    return std::unexpected(std::move(warning));
}

}
