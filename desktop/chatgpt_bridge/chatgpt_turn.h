// One turn in the chat page: the prompt typed into the composer and sent,
// the wait until ChatGPT has finished answering, and the answer read.
//
// The turn runs as one injected page script (page_scripts/turn.js) whose
// promise the bridge awaits; the script reports its progress back through
// the DevTools binding "__zorvaneReportProgress", and the bridge hands each
// stage to the caller's progress callback on the caller's thread while it
// waits. The script keeps no state between turns: each records the page's
// messages anew before sending.
#pragma once

#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"
#include "desktop/chatgpt_bridge/refinement_stage.h"
#include "desktop/records/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace desktop {

using RefinementProgressCallback = std::function<void(RefinementProgressUpdate)>;

inline constexpr char const* kTurnProgressBinding = "__zorvaneReportProgress";

// The outcome of a turn whose script ran: an answer, or the page's own
// description of what went wrong. `sent` tells whether the prompt reached
// the conversation as a new user message.
struct ChatGptTurnOutcome {
    enum class Status {
        Answer,
        Failure,
    };
    Status status { Status::Failure };
    std::string text;
    bool sent { false };

    bool operator==(ChatGptTurnOutcome const&) const = default;
};

// How long the page may take: the time left minus 750 ms, so that the page
// gives up before the bridge does, kept within 1 to 119 seconds.
std::chrono::milliseconds turn_page_timeout(std::chrono::steady_clock::duration remaining);

// The turn script as sent for one prompt.
std::string turn_script(std::string_view prompt, std::chrono::milliseconds page_timeout, ChatGptPageWaits const& waits);

// The script's value read as an outcome.
ChatGptTurnOutcome turn_outcome_from_value(nlohmann::json const& value);

// Calls the callback, when there is one, with the stage and the seconds
// since `start`.
void report_refinement_progress(RefinementProgressCallback const& progress, std::chrono::steady_clock::time_point start,
    RefinementStage stage);

// Runs the turn in the session. Transport, deadline, cancel and script
// failures are the error; a turn the page could not complete is a
// `Failure` outcome for the caller to judge.
Result<ChatGptTurnOutcome> run_chatgpt_turn_script(CdpClient& client, std::string_view session_id,
    std::string_view prompt, Deadline deadline, std::chrono::steady_clock::time_point start,
    RefinementProgressCallback const& progress, CancelQuery const& cancelled, ChatGptPageWaits const& waits = {});

}
