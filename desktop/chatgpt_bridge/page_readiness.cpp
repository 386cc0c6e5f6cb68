/*
 * Evaluates scripts in the attached chat page to learn whether its composer can be used, and turns
 * the answer into ready, waiting or blocked. The waits are a loop around that single check:
 * waiting leads to a pause and another look, while ready, blocked or a failed evaluation ends
 * them. The document marker and the dialog dismissal are separate one-shot evaluations. Only the
 * finished script texts are kept between calls.
 */
#include "desktop/chatgpt_bridge/page_readiness.h"

#include "desktop/chatgpt_bridge/cdp_values.h"
#include "desktop/chatgpt_bridge/page_script_sources.h"
#include "desktop/chatgpt_bridge/page_script_text.h"
#include "desktop/records/result.h"

#include <algorithm>
#include <array>
#include <thread>

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char const* kMarkerExpression = "JSON.stringify({ href: location.href, timeOrigin: performance.timeOrigin })";

// What the browser answers for an evaluation whose document went away:
// the context was torn down while the script ran, or was gone by the time
// the command reached it.
constexpr std::array<std::string_view, 3> kLostContextMessages {
    "Execution context was destroyed",
    "Cannot find context",
    "Inspected target navigated or closed",
};

// The readiness check needs only the value of its evaluation, so events handed to it meanwhile are
// dropped.
CdpEventHandler const kIgnoreEvents = [](nlohmann::json const&) {};

}

ComposerReadiness composer_readiness_from_value(nlohmann::json const& value)
{
    auto const state = string_member(value, "state");
    if (state == "ready")
        return { ComposerReadiness::Kind::Ready, {} };
    // Any state other than the two known ones means waiting, so an unexpected value costs another
    // poll instead of ending the wait.
    if (state != "blocked")
        return { ComposerReadiness::Kind::Waiting, {} };
    auto const reason = string_member(value, "reason");
    if (reason == "challenge")
        return { ComposerReadiness::Kind::Blocked, kChatGptChallengeText };
    if (reason == "browserError")
        return { ComposerReadiness::Kind::Blocked, kChatGptBrowserErrorText };
    if (reason == "loggedOut")
        return { ComposerReadiness::Kind::Blocked, kChatGptLoggedOutText };
    // A blocked page with an unknown reason is still blocked; it gets the general text.
    return { ComposerReadiness::Kind::Blocked, kChatGptUnavailableText };
}

bool is_lost_page_context_failure(std::string_view failure)
{
    // Only a failed command, never a script's own exception text.
    if (!failure.starts_with("浏览器 CDP 指令 Runtime.evaluate 失败："))
        return false;
    return std::ranges::any_of(kLostContextMessages, [&](std::string_view message) { return failure.find(message) != std::string_view::npos; });
}

std::string readiness_script()
{
    // The selector contains double quotes itself; written as a JSON literal they are escaped, and
    // the script still parses.
    return fill_placeholders(page_script_sources::readiness(), { { "__COMPOSER_SELECTOR__", page_literal(kComposerSelector) } });
}

std::string rate_limit_dialog_script()
{
    std::string script = "(";
    // The visibility helper goes in as source text, not through `page_literal`, because the script
    // needs a function there and not a string.
    script.append(fill_placeholders(page_script_sources::rate_limit_dialog(), { { "__VISIBLE__", std::string(page_script_sources::visible()) } }));
    script.append(")()");
    return script;
}

Result<ComposerReadiness> composer_readiness_cancellable(CdpClient& client, std::string_view session_id,
    Deadline deadline, CancelQuery const& cancelled)
{
    // Built on the first call and reused by later ones; the language makes this initialisation
    // safe across threads.
    static std::string const script = readiness_script();
    auto value = client.evaluate_with_event_handler(session_id, script, deadline, cancelled, kIgnoreEvents);
    if (!value) {
        if (is_lost_page_context_failure(value.error()))
            return ComposerReadiness { ComposerReadiness::Kind::Waiting, {} };
        return std::unexpected(std::move(value.error()));
    }
    return composer_readiness_from_value(*value);
}

void sleep_poll_interval(Deadline deadline)
{
    auto const now = Clock::now();
    // With 50 ms left this sleeps 50 ms, not the full 120; once the deadline has passed it returns
    // at once.
    if (now < deadline)
        std::this_thread::sleep_for(std::min<Clock::duration>(kComposerPollInterval, deadline - now));
}

Result<void> wait_until_composer_ready(CdpClient& client, std::string_view session_id, Deadline deadline,
    CancelQuery const& cancelled, std::string_view timed_out_text)
{
    // A wait that runs out, while sleeping or inside an evaluation, says
    // what it waited for rather than giving the bare time-out.
    auto const ran_out = [&] { return std::unexpected(std::string(timed_out_text)); };
    for (;;) {
        auto readiness = composer_readiness_cancellable(client, session_id, deadline, cancelled);
        if (!readiness) {
            // Both conditions are needed: a time-out reported while the deadline is still ahead is
            // passed on in its own words, as is any other failure.
            if (readiness.error() == kDevToolsTimeoutText && Clock::now() >= deadline)
                return ran_out();
            return std::unexpected(std::move(readiness.error()));
        }
        if (readiness->kind == ComposerReadiness::Kind::Ready)
            return {};
        if (readiness->kind == ComposerReadiness::Kind::Blocked)
            return std::unexpected(std::move(readiness->message));
        if (Clock::now() >= deadline)
            return ran_out();
        sleep_poll_interval(deadline);
        TRY(ensure_not_cancelled(cancelled));
        // Checked again after the pause so that no further evaluation starts with the time used
        // up. The cancel check comes first, so a cancelled wait reports the cancel even when the
        // deadline has passed too.
        if (Clock::now() >= deadline)
            return ran_out();
    }
}

Result<void> wait_for_composer(CdpClient& client, std::string_view session_id, Deadline deadline,
    CancelQuery const& cancelled)
{
    // The loop itself looks for a cancel only after a pause; this check makes an already cancelled
    // query fail before any script is sent.
    TRY(ensure_not_cancelled(cancelled));
    return wait_until_composer_ready(client, session_id, deadline, cancelled, kChatGptComposerMissingText);
}

Result<std::string> page_document_marker(CdpClient& client, std::string_view session_id, Deadline deadline)
{
    auto const value = TRY(client.evaluate(session_id, kMarkerExpression, deadline));
    if (!value.is_string())
        return std::unexpected(std::string("无法识别当前 ChatGPT 页面会话。"));
    return value.get<std::string>();
}

Result<bool> dismiss_history_rate_limit_dialog(CdpClient& client, std::string_view session_id, Deadline deadline)
{
    static std::string const script = rate_limit_dialog_script();
    auto const value = TRY(client.evaluate(session_id, script, deadline));
    // An answer that is not a boolean is read as no dialog, not as a failure.
    return value.is_boolean() && value.get<bool>();
}

}
