// Whether the attached chat page can take a prompt, the wait for its
// composer, the marker of one loaded document, and the dismissal of the
// "too many requests" dialog.
//
// Each runs page scripts in the caller's session with the caller's client
// and deadline, on the caller's thread, and keeps no state. An evaluation
// that meets the page between two documents (the browser answers that the
// execution context was destroyed or cannot be found) counts as a page
// that is still loading, so a readiness check answers `Waiting` for it
// rather than failing: the waits around it simply look again.
#pragma once

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/records/result.h"

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop {

// The blocked messages carry the phrases ("尚未登录", "完成登录") by which
// the overlay offers the ChatGPT login.
inline constexpr char const* kChatGptChallengeText = "ChatGPT 后台浏览器遇到真人验证。请点击“登录 ChatGPT”，在可见窗口中完成验证。";
inline constexpr char const* kChatGptBrowserErrorText = "ChatGPT 后台浏览器没有成功打开网页。请切换到调试模式检查网络或页面状态。";
inline constexpr char const* kChatGptLoggedOutText = "ChatGPT 专用后台会话尚未登录。请点击“登录 ChatGPT”完成登录。";
inline constexpr char const* kChatGptUnavailableText = "ChatGPT 后台页面当前不可用。请切换到调试模式检查页面状态。";
inline constexpr char const* kChatGptComposerMissingText = "没有找到 ChatGPT 输入框。请点击“登录 ChatGPT”，完成登录后再试。";

// The composer and the project waits look again this often.
inline constexpr std::chrono::milliseconds kComposerPollInterval { 120 };

struct ComposerReadiness {
    enum class Kind {
        Ready,
        Waiting,
        Blocked,
    };
    Kind kind { Kind::Waiting };
    // The user-facing reason of a blocked page; empty otherwise.
    std::string message;

    bool operator==(ComposerReadiness const&) const = default;
};

// The readiness script's value read as an answer: "ready", "blocked" with
// the message of its reason, anything else waiting.
ComposerReadiness composer_readiness_from_value(nlohmann::json const& value);

// Whether an evaluation failed because the page's document went away under
// it (a navigation or reload racing the evaluation).
bool is_lost_page_context_failure(std::string_view failure);

// The readiness script as sent: an expression.
std::string readiness_script();
// The rate-limit dialog script as sent: the function called at once.
std::string rate_limit_dialog_script();

Result<ComposerReadiness> composer_readiness_cancellable(CdpClient& client, std::string_view session_id,
    Deadline deadline, CancelQuery const& cancelled);

// Polls the readiness every 120 ms until the composer is ready; a blocked
// page fails at once with its message, a page still waiting at the
// deadline (also when the deadline passes inside an evaluation) with
// `timed_out_text`.
Result<void> wait_until_composer_ready(CdpClient& client, std::string_view session_id, Deadline deadline,
    CancelQuery const& cancelled, std::string_view timed_out_text);

// `wait_until_composer_ready` after a first cancel check, failing with
// "没有找到 ChatGPT 输入框。…".
Result<void> wait_for_composer(CdpClient& client, std::string_view session_id, Deadline deadline,
    CancelQuery const& cancelled);

// JSON.stringify({ href: location.href, timeOrigin: performance.timeOrigin }):
// it changes whenever the page navigates or reloads.
Result<std::string> page_document_marker(CdpClient& client, std::string_view session_id, Deadline deadline);

// True when a rate-limit dialog was on show (and acknowledged when it has
// a button for that).
Result<bool> dismiss_history_rate_limit_dialog(CdpClient& client, std::string_view session_id, Deadline deadline);

// Sleeps one poll interval, or less when the deadline comes first.
void sleep_poll_interval(Deadline deadline);

}
