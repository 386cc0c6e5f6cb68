// ChatGptBridge: the controlled browser of one ChatGPT refiner and the
// state the ChatGPT operations keep about it.
//
// `connect_cancellable`, which every ChatGPT operation calls first, reuses
// the browser this bridge launched (for the same visibility), adopts a
// background browser already listening on the configured port, or
// launches a new one with a dedicated profile, and then opens a new
// DevTools connection to it. The browser outlives that connection; the
// bridge keeps it for the next operation until `shutdown`, which kills a
// launched browser with its whole process group and forgets the rest. A
// bridge that goes away shuts down first; an adopted browser is left
// running.
//
// Every member is guarded by the refiner's mutex: one thread at a time,
// the one holding it. The operations run on that thread and block it (the
// `--version` run, the 80 ms polls), bounded by the caller's deadline and
// cancel query. The fields are the ones the ChatGPT operations read and
// write; `config`, `model_label` and `effort_label` survive `shutdown`.
//
// Besides the browser, the bridge keeps the page's conversation (a
// project conversation is reused until it leaves the project, reaches its
// turn limit or grows too old) and the composer profile: it is applied at
// most once per browser before the first message, again after a reload
// that came before any message, and at once when the user picks a new one.
#pragma once

#include "core/child_process.h"
#include "desktop/chatgpt_bridge/bridge_result.h"
#include "desktop/chatgpt_bridge/cdp_client.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"
#include "desktop/chatgpt_bridge/chatgpt_turn.h"
#include "desktop/records/refiner_options.h"
#include "desktop/records/result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace desktop {

// One refinement's turns in an attached, ready page.
struct RefinementTurnRequest {
    std::string_view prompt;
    // The text the refinement was asked to refine, for the answer's checks.
    std::string_view source_text;
    // The page is in a project conversation, whose turns are counted.
    bool in_project { false };
    Deadline deadline;
    std::chrono::steady_clock::time_point start;
    RefinementProgressCallback progress;
    CancelQuery cancelled;
};

// Whether a transient failure may be retried with this much time left:
// at least 2 whole seconds.
bool transient_retry_possible(std::chrono::steady_clock::duration remaining);

class ChatGptBridge {
public:
    explicit ChatGptBridge(ChatGptBridgeConfig config, std::string model_label = {}, std::string effort_label = {});
    ~ChatGptBridge();
    ChatGptBridge(ChatGptBridge const&) = delete;
    ChatGptBridge& operator=(ChatGptBridge const&) = delete;

    Result<CdpClient> connect_cancellable(Deadline deadline, bool visible, CancelQuery const& cancelled);

    // Kills the launched browser (if any) and resets the browser state.
    void shutdown();
    // Tells the configuration's record how a start of `executable` went.
    void note_start(std::filesystem::path const& executable, std::optional<std::string> failure) const;

    // The conversation to ask in: true when a project conversation is in
    // use (the page kept, or navigated to the project address and waited
    // for), false when no project is configured (the page is used as it
    // is).
    Result<bool> prepare_project_conversation(CdpClient& client, std::string_view session_id, Deadline deadline,
        CancelQuery const& cancelled);

    // Applies the composer profile unless a message has gone out through
    // this browser or the profile was confirmed on this very page load.
    Result<void> ensure_profile_before_first_message(CdpClient& client, std::string_view session_id, Deadline deadline,
        CancelQuery const& cancelled);

    // The profile command's work: stores the new choice (kept even when a
    // later step fails), connects, prepares the page and applies and
    // confirms the profile at once, within the configured time-out. The
    // confirmation text, or the failing step's text.
    Result<std::string> apply_profile(ChatGptModel model, ChatGptReasoningEffort effort);

    // The turn and its one retry after a transient failure: the validated
    // answer, or the text the refinement fails with. Marks the message as
    // sent and counts the project's turns as the page confirms them.
    Result<std::string> run_refinement_turns(CdpClient& client, std::string_view session_id,
        RefinementTurnRequest const& request);

    // The site's page the browser opens and the bridge attaches to: the
    // project address when one is configured, the home address otherwise.
    std::string const& start_page() const;

    ChatGptBridgeConfig config;
    std::string model_label;
    std::string effort_label;
    std::optional<std::string> devtools_url;
    std::optional<std::string> profile_marker;
    std::optional<core::ChildProcess> child;
    std::optional<std::chrono::steady_clock::time_point> conversation_started;
    std::optional<std::uint16_t> port;
    std::uint32_t conversation_turns { 0 };
    bool message_sent { false };
    std::optional<bool> visible;
    std::optional<bool> headless;

private:
    Result<void> ensure_browser(Deadline deadline, bool visible, std::string const& launch_reason, CancelQuery const& cancelled);
};

}
