// The ChatGPT login monitor: after the login window opened on a page that
// is not logged in, the thread "zorvane-chatgpt-login-monitor" waits up to
// 300 s for the composer to show up, closes the window and tells the user.
//
// At most one monitor runs while `AppState::login_monitor_running` is set;
// each carries the `login_generation` it was started with, and a logout (or
// a newer monitor) that raised the generation makes an older monitor end
// without touching anything. The thread is detached and holds the shell
// weakly; it takes the Host lock only for its one update, never while
// waiting. Any thread may start it.
#pragma once

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/commands/command_views.h"
#include "desktop/records/result.h"

#include <chrono>
#include <functional>

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kLoginMonitorThreadName = "zorvane-chatgpt-login-monitor";
inline constexpr auto kLoginMonitorWait = std::chrono::seconds(300);
inline constexpr char const* kChatGptLoginDoneRefinerText = "ChatGPT 已登录；后续整理将在后台复用这份登录状态。";
inline constexpr char const* kChatGptLoginDoneMessage = "ChatGPT 登录成功，登录窗口已自动关闭。";

// How the monitor waits for the login. The shell's managed state may hold
// one (tests); otherwise the monitor watches the browser on the bridge's
// DevTools port.
struct ChatGptLoginWait {
    std::function<Result<void>(std::chrono::milliseconds timeout)> wait;
};

void start_chatgpt_login_monitor(platform::Shell& app, ChatGptCommandsView const& state);

// Sends the "登录成功" toast to the main window; a failure is ignored.
void send_logged_in_toast(platform::Shell& app);

}
