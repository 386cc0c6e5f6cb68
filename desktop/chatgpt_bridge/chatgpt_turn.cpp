/*
 * Runs one prompt through the chat page and turns the script's result into an outcome. The page's
 * time limit is derived from the bridge's deadline and filled into the script together with the
 * prompt and the waits. While the script is awaited, binding events are filtered and passed on as
 * progress. The progress binding has to be registered before the script is evaluated, or its
 * reports would have nowhere to go.
 */
#include "desktop/chatgpt_bridge/chatgpt_turn.h"

#include "desktop/chatgpt_bridge/cdp_values.h"
#include "desktop/chatgpt_bridge/page_readiness.h"
#include "desktop/chatgpt_bridge/page_script_sources.h"
#include "desktop/chatgpt_bridge/page_script_text.h"
#include "desktop/chatgpt_bridge/turn_failures.h"
#include "desktop/records/result.h"

#include <algorithm>
#include <optional>

namespace desktop {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPageMargin = 750ms;
constexpr auto kShortestPageTimeout = 1000ms;
constexpr auto kLongestPageTimeout = 119000ms;

// The stages the turn script reports; a page naming another one is
// ignored.
std::optional<RefinementStage> stage_named(std::string_view name)
{
    // The name may also be a valid stage that the turn script has no business reporting; only
    // these three pass.
    auto const stage = core::json::from_wire_name<RefinementStage>(name);
    if (stage == RefinementStage::MessageSent || stage == RefinementStage::FirstText || stage == RefinementStage::GenerationFinished)
        return stage;
    return std::nullopt;
}

}

std::chrono::milliseconds turn_page_timeout(Clock::duration remaining)
{
    // Time already overrun counts as zero. With 60 s left the page gets 59250 ms, with 300 s the
    // cap of 119000 ms, and with 1.2 s the 450 ms that remain are raised to 1000 ms.
    auto const left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(remaining), 0ms);
    return std::clamp(left - kPageMargin, kShortestPageTimeout, kLongestPageTimeout);
}

std::string turn_script(std::string_view prompt, std::chrono::milliseconds page_timeout, ChatGptPageWaits const& waits)
{
    // The waits go to the page as plain millisecond counts, matching the unit in the key names.
    nlohmann::json const turn_waits = {
        { "sendButtonMs", waits.send_button.count() },
        { "confirmationMs", waits.message_confirmation.count() },
        { "stableMs", waits.stable_answer.count() },
    };
    // The prompt goes in last, so nothing it carries is taken for a
    // placeholder.
    return fill_placeholders(page_script_sources::turn(), {
                                                              { "__TURN_WAITS__", page_literal(turn_waits) },
                                                              { "__COMPOSER_SELECTOR__", page_literal(kComposerSelector) },
                                                              { "__FAILURE_PHRASES__", failure_phrases_literal() },
                                                              { "__RATE_DIALOG__", std::string(page_script_sources::rate_limit_dialog()) },
                                                              { "__VISIBLE__", std::string(page_script_sources::visible()) },
                                                              { "__TIMEOUT_MS__", std::to_string(page_timeout.count()) },
                                                              { "__PROMPT__", page_literal(prompt) },
                                                          });
}

ChatGptTurnOutcome turn_outcome_from_value(nlohmann::json const& value)
{
    ChatGptTurnOutcome outcome;
    outcome.sent = bool_member(value, "sent").value_or(false);
    // Only a boolean true counts as success; a missing or non-boolean "ok" makes the turn a
    // failure. `sent` is read in both cases, so a failure can still tell that the prompt went out.
    if (bool_member(value, "ok") == true) {
        outcome.status = ChatGptTurnOutcome::Status::Answer;
        outcome.text = std::string(string_member(value, "text").value_or(""));
    } else {
        outcome.status = ChatGptTurnOutcome::Status::Failure;
        outcome.text = std::string(string_member(value, "error").value_or("ChatGPT 页面整理脚本执行失败。"));
    }
    return outcome;
}

void report_refinement_progress(RefinementProgressCallback const& progress, Clock::time_point start, RefinementStage stage)
{
    if (!progress)
        return;
    // The seconds count from the caller's start point, so they include whatever the caller did
    // before the script ran.
    progress({ .stage = stage, .seconds = std::chrono::duration<double>(Clock::now() - start).count() });
}

Result<ChatGptTurnOutcome> run_chatgpt_turn_script(CdpClient& client, std::string_view session_id,
    std::string_view prompt, Deadline deadline, Clock::time_point start, RefinementProgressCallback const& progress,
    CancelQuery const& cancelled, ChatGptPageWaits const& waits)
{
    auto const script = turn_script(prompt, turn_page_timeout(deadline - Clock::now()), waits);
    // Without a callback no binding is added, and the turn runs with no progress reports.
    if (progress)
        TRY(client.command(session_id, "Runtime.addBinding", { { "name", kTurnProgressBinding } }, deadline));

    // Called for events that arrive during the evaluation. It captures locals by reference, which
    // is fine as long as it is used only within that call.
    CdpEventHandler const on_event = [&](nlohmann::json const& message) {
        if (string_member(message, "method") != "Runtime.bindingCalled")
            return;
        auto const params = message.find("params");
        if (params == message.end())
            return;
        auto const payload = string_member(*params, "payload");
        // Other bindings on the page raise the same event, so the name is compared as well; a
        // payload that is not a string is ignored.
        if (string_member(*params, "name") != kTurnProgressBinding || !payload)
            return;
        if (auto const stage = stage_named(*payload))
            report_refinement_progress(progress, start, *stage);
    };
    // A failed evaluation returns here as an error. A script that ran but reports a failure goes
    // on to become a normal outcome.
    auto const value = TRY(client.evaluate_with_event_handler(session_id, script, deadline, cancelled, on_event));
    return turn_outcome_from_value(value);
}

}
