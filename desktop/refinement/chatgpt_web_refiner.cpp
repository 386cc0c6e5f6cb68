/*
 * Refines text by driving a ChatGPT page in a browser through its debugging port. The public
 * operations that use the bridge take its lock first, so refinements, logins, profile changes,
 * logout and shutdown run one at a time. `cancel_active` stays outside the lock and works from an
 * atomic flag, the port and the profile list, which lets it act while a refinement is running.
 * Inside the bridge errors are plain texts; the public methods wrap them as Engine errors, while a
 * broken lock is reported as a Startup error.
 */
#include "desktop/refinement/chatgpt_web_refiner.h"

#include "core/utf8.h"
#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/browser_discovery.h"
#include "desktop/chatgpt_bridge/browser_ownership.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"
#include "desktop/chatgpt_bridge/chatgpt_targets.h"
#include "desktop/chatgpt_bridge/login_profiles.h"
#include "desktop/chatgpt_bridge/page_readiness.h"
#include "desktop/chatgpt_bridge/refinement_prompt.h"
#include "desktop/chatgpt_bridge/window_minimize.h"
#include "desktop/insertion/insertion_target.h"
#include "desktop/records/refiner_options.h"
#include "desktop/records/result.h"
#include "desktop/refinement/refinable_text.h"
#include "desktop/refinement/refinement_records.h"
#include "desktop/refinement/refiner_error.h"

#include <fmt/format.h>

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

// Used for two separate deadlines: all the steps of opening the login window, and closing the
// browser at logout.
constexpr auto kLoginWindowLimit = std::chrono::seconds(12);

// The profiles a browser of ours can hold: the login profiles, which are
// the ones the browsers are launched with.
std::vector<std::filesystem::path> own_browser_profiles(ChatGptBridgeConfig const& config)
{
    // Falls back to the configured profile directory when the login profiles cannot be determined,
    // so the list is not empty in that case.
    return login_profile_dirs(config).value_or(std::vector { config.profile_dir });
}

std::string browser_name(ChatGptBridgeConfig const& config, std::filesystem::path const& executable)
{
    if (is_managed_browser(config, executable))
        return "Zorvane 内置 Chrome for Testing";
    // A path that ends in a separator has no file name, so a general name is shown. Otherwise
    // /usr/bin/chromium gives "chromium", with invalid UTF-8 replaced because the name goes into a
    // message for the user.
    if (!executable.has_filename())
        return "Chromium 浏览器";
    return core::replace_invalid_utf8(executable.filename().string());
}

// Clears the flag on every way out of a refinement.
class ActiveScope {
public:
    explicit ActiveScope(std::atomic<bool>& flag)
        : m_flag(flag)
    {
        m_flag.store(true, std::memory_order_release);
    }
    ~ActiveScope() { m_flag.store(false, std::memory_order_release); }
    // A copy's destructor would clear the flag while the refinement is still running.
    ActiveScope(ActiveScope const&) = delete;
    ActiveScope& operator=(ActiveScope const&) = delete;

private:
    std::atomic<bool>& m_flag;
};

}

// The first three initialisers read `config` and the last one moves it away. Members are
// initialised in the order the class declares them, so `m_bridge` has to stay declared after the
// members that read it.
ChatGptWebRefiner::ChatGptWebRefiner(ChatGptBridgeConfig config, std::string model_label, std::string effort_label, InsertionServices focus)
    : m_port(config.debug_port)
    , m_site_host(config.site.host)
    , m_own_profiles(own_browser_profiles(config))
    , m_focus(std::move(focus))
    , m_bridge(std::in_place, std::move(config), std::move(model_label), std::move(effort_label))
{
}

RefinerAvailability ChatGptWebRefiner::availability()
{
    // Waits for the lock like the other operations, so a call during a refinement returns only
    // after that refinement has ended.
    auto guard = m_bridge.lock();
    if (!guard)
        return { .message = kChatGptBridgeLockBrokenText, .available = false };
    auto const& config = (*guard)->config;
    auto const executable = find_browser_executable(config);
    if (!executable)
        return { .message = kChatGptBrowserNotFoundText, .available = false };
    std::string_view const mode = config.debug
        ? "当前为调试窗口模式，整理时会显示浏览器。"
        : "整理时默认真正无窗口运行；无法识别浏览器版本时自动回退到后台兼容窗口。";
    return { .message = fmt::format("已找到{}；{}", browser_name(config, *executable), mode), .available = true };
}

Result<RefinerResult, RefinerError> ChatGptWebRefiner::refine(RefinementRequest const& request)
{
    TRY(check_refinable_text(request.text));
    auto guard = m_bridge.lock();
    if (!guard)
        return std::unexpected(RefinerError::startup(kChatGptBridgeLockBrokenText));
    // Declared after the guard and therefore destroyed before it: the flag is cleared while the
    // lock is still held, so it cannot wipe out the flag of the next refinement. It is set only
    // once the lock is held, so a refinement that is still queueing does not count as active.
    ActiveScope const active(m_active);
    auto text = TRY(refine_locked(**guard, request));
    return RefinerResult { .text = std::move(text), .model = std::nullopt, .model_fallback = false };
}

Result<std::string, RefinerError> ChatGptWebRefiner::refine_locked(ChatGptBridge& bridge, RefinementRequest const& request)
{
    auto const start = Clock::now();
    // One deadline for all the steps, counted from after the lock was taken; a slow browser start
    // leaves less time for the answer.
    auto const deadline = start + bridge.config.timeout;
    CancelQuery const& cancelled = request.cancelled;

    // The steps fail with plain texts, so TRY can pass the bridge's errors on unchanged and the
    // conversion to a RefinerError happens once, after the call.
    auto const steps = [&]() -> Result<std::string> {
        TRY(ensure_not_cancelled(cancelled));

        // Starting or adopting the browser may bring it forward.
        auto const target = capture_insertion_target(m_focus);
        // Kept unchecked until the focus has been given back; a TRY here would skip the restore
        // when connecting fails.
        auto connected = bridge.connect_cancellable(deadline, bridge.config.debug, cancelled);
        (void)restore_insertion_target(m_focus, target);
        auto client = TRY(std::move(connected));

        auto const session = TRY(attach_chatgpt_page(client, bridge.config.site.host, bridge.start_page(), deadline));
        // This form of the command takes the cancel query, which the plain `command` of the login
        // path is not given; the events that arrive meanwhile are dropped.
        TRY(client.command_with_event_handler(session, "Page.bringToFront", nlohmann::json::object(), deadline, cancelled,
            [](nlohmann::json const&) { }));
        // Cancellation is asked again between steps, so a cancelled refinement does not go on to
        // the next one.
        TRY(ensure_not_cancelled(cancelled));
        bool const in_project = TRY(bridge.prepare_project_conversation(client, session, deadline, cancelled));
        TRY(ensure_not_cancelled(cancelled));
        TRY(dismiss_history_rate_limit_dialog(client, session, deadline));
        TRY(wait_for_composer(client, session, deadline, cancelled));

        // The bridge holds this flag, so it outlasts a single refinement, and the profile is set
        // up only while no message has been sent. Focus is captured afresh and restored before the
        // result is checked, as with connecting.
        if (!bridge.message_sent) {
            auto const profile_target = capture_insertion_target(m_focus);
            auto profiled = bridge.ensure_profile_before_first_message(client, session, deadline, cancelled);
            (void)restore_insertion_target(m_focus, profile_target);
            TRY(std::move(profiled));
        }
        // Debug mode is meant to show the window, and a headless browser has none to minimise. A
        // failure here is ignored, since the refinement can go on with the window open.
        if (!bridge.config.debug && bridge.headless != true)
            (void)minimize_chatgpt_window(client, bridge.config.site.host, deadline, cancelled);

        // Whether the conversation lies in the project shapes the prompt, so this has to follow
        // `prepare_project_conversation`.
        auto const prompt = refinement_prompt(request.text, request.language, in_project);
        return bridge.run_refinement_turns(client, session, {
            .prompt = prompt,
            .source_text = request.text,
            .in_project = in_project,
            .deadline = deadline,
            .start = start,
            .progress = request.progress,
            .cancelled = cancelled,
        });
    };

    auto refined = steps();
    // A cancelled or timed-out refinement ends up here as well and is reported as an Engine error
    // with the step's own text.
    if (!refined)
        return std::unexpected(RefinerError::engine(std::move(refined.error())));
    return std::move(*refined);
}

Result<RefinerSessionStatus, RefinerError> ChatGptWebRefiner::open_interactive()
{
    auto guard = m_bridge.lock();
    if (!guard)
        return std::unexpected(RefinerError::startup(kChatGptBridgeLockBrokenText));
    auto status = open_interactive_locked(**guard);
    if (!status)
        return std::unexpected(RefinerError::engine(std::move(status.error())));
    return std::move(*status);
}

Result<RefinerSessionStatus> ChatGptWebRefiner::open_interactive_locked(ChatGptBridge& bridge)
{
    auto const deadline = Clock::now() + kLoginWindowLimit;
    // Passes true where a refinement passes the debug setting, so the login window is shown
    // whatever that setting is. The empty query means there is no cancelling; only the deadline
    // ends the wait.
    auto client = TRY(bridge.connect_cancellable(deadline, true, {}));
    auto const session = TRY(attach_chatgpt_page(client, bridge.config.site.host, bridge.start_page(), deadline));
    TRY(client.command(session, "Page.bringToFront", nlohmann::json::object(), deadline));
    TRY(dismiss_history_rate_limit_dialog(client, session, deadline));
    // Asks for the composer's state instead of waiting for it as a refinement does, because a user
    // who still has to log in would outlast the deadline.
    auto const readiness = TRY(composer_readiness_cancellable(client, session, deadline, {}));
    // Not being ready is an answer, not an error: the caller gets `ready` false and can call again
    // after the login.
    if (readiness.kind != ComposerReadiness::Kind::Ready) {
        // The window stays open for the user to log in.
        return RefinerSessionStatus { .message = kChatGptLoginWindowOpenText, .ready = false };
    }

    // Reached only when the composer is ready. The project conversation comes before the profile,
    // the same order as in a refinement.
    TRY(bridge.prepare_project_conversation(client, session, deadline, {}));
    TRY(dismiss_history_rate_limit_dialog(client, session, deadline));
    TRY(bridge.ensure_profile_before_first_message(client, session, deadline, {}));
    (void)client.send_without_wait(nlohmann::json::object());
    return RefinerSessionStatus { .message = kChatGptLoggedInText, .ready = true };
}

Result<RefinerSessionStatus, RefinerError> ChatGptWebRefiner::apply_chatgpt_profile(ChatGptModel model, ChatGptReasoningEffort effort)
{
    auto guard = m_bridge.lock();
    if (!guard)
        return std::unexpected(RefinerError::startup(kChatGptBridgeLockBrokenText));
    // On success the bridge answers with a text, which becomes the status message as it is.
    auto applied = (*guard)->apply_profile(model, effort);
    if (!applied)
        return std::unexpected(RefinerError::engine(std::move(applied.error())));
    return RefinerSessionStatus { .message = std::move(*applied), .ready = true };
}

Result<ChatGptLogout, RefinerError> ChatGptWebRefiner::logout_chatgpt()
{
    auto guard = m_bridge.lock();
    if (!guard)
        return std::unexpected(RefinerError::startup(kChatGptBridgeLockBrokenText));
    return logout_locked(**guard);
}

Result<ChatGptLogout, RefinerError> ChatGptWebRefiner::logout_locked(ChatGptBridge& bridge)
{
    // The order matters: the bridge lets go of its browser first, then whatever browser of ours is
    // still at the port is closed, and only then are the profiles deleted, so that no running
    // browser is using the directories.
    bridge.shutdown();

    ChatGptLogout logout;
    auto const port = bridge.config.debug_port;
    auto const closed = close_own_browser_at_debug_port(port, m_own_profiles, Clock::now() + kLoginWindowLimit);
    // Stops before the deletion, so the profiles stay in place when the browser could not be
    // closed.
    if (!closed)
        return std::unexpected(RefinerError::startup(fmt::format("无法关闭 ChatGPT 专用浏览器：{}", closed.error())));
    // A browser at the port that is not ours is left running and only noted; the login profiles
    // are removed all the same.
    if (*closed == BrowserAtPort::Foreign)
        logout.note = fmt::format("本机 CDP 端口 {} 上的浏览器不是 Zorvane 启动的，已让它继续运行。", port);

    if (auto removed = remove_login_profiles(bridge.config); !removed)
        return std::unexpected(RefinerError::startup(std::move(removed.error())));
    return logout;
}

void ChatGptWebRefiner::set_chatgpt_browser_debug(bool enabled)
{
    auto guard = m_bridge.lock();
    if (!guard)
        return;
    auto& bridge = **guard;
    // Setting the same value again leaves a running browser alone.
    if (bridge.config.debug == enabled)
        return;
    bridge.config.debug = enabled;
    // The mode is handed over when connecting, so the present connection is shut down and the next
    // refinement connects with the new one.
    bridge.shutdown();
}

void ChatGptWebRefiner::cancel_active()
{
    // Takes no lock, because the refinement to be cancelled holds it until it ends. Logging in
    // does not set the flag, so cancelling leaves a login window open. The acquire pairs with the
    // release stores in ActiveScope.
    if (m_active.load(std::memory_order_acquire))
        (void)abort_own_browser_at_port(m_port, m_own_profiles);
}

void ChatGptWebRefiner::shutdown()
{
    // Waits for a running refinement to end; with a broken lock nothing is done.
    if (auto guard = m_bridge.lock())
        (*guard)->shutdown();
}

}
