/*
 * Drives one refinement to its result: a turn runs in the page, its text is classified, and the
 * outcome is a retry, an error or the checked answer. At most one retry happens, and both turns
 * share the request's deadline and start time, so a retry gains no extra time.
 */
#include "desktop/chatgpt_bridge/chatgpt_bridge.h"

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/chatgpt_bridge/chatgpt_turn.h"
#include "desktop/chatgpt_bridge/refinement_stage.h"
#include "desktop/chatgpt_bridge/turn_failures.h"
#include "desktop/records/result.h"

#include <limits>

namespace desktop {

using Clock = std::chrono::steady_clock;

// Rounds down to whole seconds, so 1.9 s left counts as 1 and refuses the retry, while exactly 2 s
// allows it.
bool transient_retry_possible(Clock::duration remaining)
{
    return std::chrono::floor<std::chrono::seconds>(remaining) >= std::chrono::seconds(2);
}

Result<std::string> ChatGptBridge::run_refinement_turns(CdpClient& client, std::string_view session_id,
    RefinementTurnRequest const& request)
{
    bool retry_allowed = true;
    bool retried = false;
    for (;;) {
        auto const outcome = TRY(run_chatgpt_turn_script(client, session_id, request.prompt, request.deadline, request.start,
            request.progress, request.cancelled, config.page_waits));
        // Recorded before the text is judged, so a turn that fails after sending still counts, and
        // a retry that sends counts again.
        if (outcome.sent) {
            message_sent = true;
            if (request.in_project && conversation_turns < std::numeric_limits<std::uint32_t>::max())
                ++conversation_turns;
        }

        // Tested before the transient case so that such a notice ends the run without a second
        // message.
        if (is_unusual_activity_failure(outcome.text))
            return std::unexpected(unusual_activity_failure_message());
        if (is_transient_generation_failure(outcome.text)) {
            auto const now = config.retry_clock_for_testing ? config.retry_clock_for_testing() : Clock::now();
            if (retry_allowed && transient_retry_possible(request.deadline - now)) {
                report_refinement_progress(request.progress, request.start, RefinementStage::Retrying);
                retry_allowed = false;
                retried = true;
                continue;
            }
            return std::unexpected(transient_generation_failure_message(retried));
        }
        if (outcome.status == ChatGptTurnOutcome::Status::Failure)
            return std::unexpected(outcome.text);
        return validate_result(outcome.text, request.source_text);
    }
}

}
