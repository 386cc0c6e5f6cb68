#include "desktop/chatgpt_bridge/chatgpt_bridge.h"

#include "core/sys.h"
#include "desktop/chatgpt_bridge/browser_discovery.h"
#include "desktop/chatgpt_bridge/browser_exit_reason.h"
#include "desktop/chatgpt_bridge/browser_launch.h"
#include "desktop/chatgpt_bridge/browser_version.h"
#include "desktop/chatgpt_bridge/debug_port.h"
#include "desktop/chatgpt_bridge/devtools_url.h"
#include "desktop/records/result.h"

#include <fmt/format.h>
#include <system_error>

namespace desktop {

namespace {

std::string error_code_text(std::error_code const& error) { return core::sys::os_error_text(core::Error::from_errno(error.value())); }

}

ChatGptBridge::ChatGptBridge(ChatGptBridgeConfig config_, std::string model_label_, std::string effort_label_)
    : config(std::move(config_))
    , model_label(std::move(model_label_))
    , effort_label(std::move(effort_label_))
{
}

ChatGptBridge::~ChatGptBridge() { shutdown(); }

std::string const& ChatGptBridge::start_page() const
{
    return config.project_url ? *config.project_url : config.site.home_url;
}

void ChatGptBridge::shutdown()
{
    if (auto launched = std::exchange(child, std::nullopt)) {
        (void)launched->kill();
        (void)launched->wait();
    }
    visible.reset();
    headless.reset();
    port.reset();
    devtools_url.reset();
    conversation_started.reset();
    profile_marker.reset();
    conversation_turns = 0;
    message_sent = false;
}

Result<void> ChatGptBridge::ensure_browser(Deadline deadline, bool want_visible, std::string const& launch_reason,
    CancelQuery const& cancelled)
{
    auto const executable = find_browser_executable(config);
    if (!executable)
        return std::unexpected(std::string("未找到 Google Chrome、Chromium 或 Microsoft Edge，无法启动 ChatGPT 对话桥接。"));

    std::optional<std::string> user_agent;
    if (!want_visible)
        user_agent = browser_user_agent(*executable, config.version_run_limit);

    auto const profile = browser_profile_dir(config, *executable);
    std::error_code error;
    std::filesystem::create_directories(profile, error);
    if (error)
        return std::unexpected(fmt::format("无法创建 ChatGPT 独立登录目录：{}", error_code_text(error)));
    std::filesystem::permissions(profile, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, error);
    if (error)
        return std::unexpected(fmt::format("无法保护 ChatGPT 独立登录目录：{}", error_code_text(error)));

    if (auto available = ensure_debug_port_available(config.debug_port); !available)
        return std::unexpected(fmt::format("无法连接本机 CDP 端口 {}（{}）；随后也无法启动新浏览器（{}）", config.debug_port, launch_reason, available.error()));

    bool const run_headless = !want_visible && user_agent.has_value();
    auto spawned = core::ChildProcess::spawn({
        .program = executable->string(),
        .arguments = browser_launch_arguments({
            .port = config.debug_port,
            .profile_dir = profile,
            .managed = is_managed_browser(config, *executable),
            .visible = want_visible,
            .headless = run_headless,
            .user_agent = user_agent,
            .page = start_page(),
        }),
        .stdin_mode = core::Stdio::Discarded,
        .stdout_mode = core::Stdio::Discarded,
        // Read during the start-up only, for the reason of an early exit.
        .stderr_mode = core::Stdio::Piped,
    });
    if (!spawned) {
        auto text = fmt::format("无法启动受控浏览器：{}", core::sys::os_error_text(spawned.error()));
        note_start(*executable, text);
        return std::unexpected(std::move(text));
    }

    StderrTail stderr_tail(spawned->take_stderr());
    child = std::move(*spawned);
    visible = want_visible;
    headless = run_headless;
    port = config.debug_port;

    // A browser that ends during its start-up (refused to run, crashed,
    // handed its page to another instance) is reaped and reported at once
    // with what it said, instead of waiting out the deadline.
    auto const ended = [&]() -> std::optional<std::string> {
        // Drained on every pass, so a browser that writes much never
        // blocks on a full pipe, and once more after its end for its last
        // words.
        stderr_tail.drain();
        auto exited = child->has_exited();
        if (!exited || !*exited)
            return std::nullopt;
        // Not reaped yet, so its group can still be signalled: what it left
        // behind goes with it, and then it is reaped.
        auto status = child->kill_and_wait();
        if (!status)
            status = child->wait();
        stderr_tail.drain();
        return browser_exit_text(status ? status->text() : core::sys::os_error_text(status.error()), stderr_tail.reason());
    };
    auto started = read_devtools_url_cancellable(config.debug_port, deadline, cancelled, ended);
    // From here on nobody reads the browser's standard error; its later
    // writes fail (Chromium ignores SIGPIPE) instead of filling the pipe.
    stderr_tail.close();
    if (!started) {
        shutdown();
        // A cancel says nothing of the browser.
        if (!cancelled || !cancelled())
            note_start(*executable, started.error());
        return std::unexpected(started.error());
    }
    note_start(*executable, std::nullopt);
    return {};
}

void ChatGptBridge::note_start(std::filesystem::path const& executable, std::optional<std::string> failure) const
{
    if (!config.last_start)
        return;
    if (auto last = config.last_start->lock())
        **last = BrowserStart { .executable = executable, .failure = std::move(failure) };
}

Result<CdpClient> ChatGptBridge::connect_cancellable(Deadline deadline, bool want_visible, CancelQuery const& cancelled)
{
    TRY(ensure_not_cancelled(cancelled));

    bool reuse = false;
    if (child) {
        // A browser that still runs but has closed its port is on its way
        // out (a cancel or the user closed it): waiting for it would only
        // run the caller's deadline out, so it is replaced. One that is
        // merely slow to answer is kept, with its pages and conversation.
        auto const exited = child->has_exited();
        reuse = exited && !*exited && port && visible && *visible == want_visible && devtools_port_accepts(*port);
        if (!reuse)
            shutdown();
    }

    if (!reuse) {
        std::string launch_reason;
        auto probed = fetch_devtools_url(config.debug_port, deadline);
        if (probed && !want_visible) {
            port = config.debug_port;
            visible = false;
            headless = true;
        } else {
            if (probed) {
                TRY(close_browser_at_debug_port(config.debug_port, deadline));
                launch_reason = "已关闭遗留的后台浏览器，以打开可见登录窗口";
            } else {
                launch_reason = probed.error();
            }
            TRY(ensure_browser(deadline, want_visible, launch_reason, cancelled));
        }
    }

    TRY(ensure_not_cancelled(cancelled));
    if (!port)
        return std::unexpected(std::string("受控浏览器没有可用的非零 CDP 端口。"));
    auto address = TRY(read_devtools_url_cancellable(*port, deadline, cancelled));
    if (devtools_url != address) {
        devtools_url = address;
        profile_marker.reset();
        message_sent = false;
    }
    return CdpClient::connect(address, *port, deadline);
}

}
