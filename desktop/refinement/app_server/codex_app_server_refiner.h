// CodexAppServerRefiner: the refiner of "codexAppServer", which hands the
// cleaned transcript to the Codex command-line tool started as an
// app-server child and spoken to in JSON lines.
//
// The child is started by the first refinement that needs it, greeted
// (`initialize`, then `initialized`), and kept for the next ones; the first
// refinement that fails stops it, so the next starts afresh. Each
// refinement opens an ephemeral thread, runs one turn asking for `{text}`,
// waits for the turn's end and unsubscribes; a usage or rate limit is
// retried once on GPT-5.3 Codex Spark. One deadline (the configured
// time-out) covers the whole refinement: the start, the handshake, both
// attempts, the unsubscribes and every write to the child.
//
// Threads: `refine` runs on its caller's thread (the completion step,
// which holds the Host lock; nothing here takes it) and holds the process
// lock for the whole refinement, so refinements and `shutdown` queue behind
// each other. The child's reader thread "zorvane-codex-reader" is the only
// other thread. Request ids come from one atomic counter that starts at 1
// and is never reset, so they keep rising across children. `cancel_active`
// keeps the default: a refinement ends by its own result or its deadline.
#pragma once

#include "core/guarded.h"
#include "core/json_value.h"
#include "desktop/records/refiner_options.h"
#include "desktop/records/result.h"
#include "desktop/refinement/app_server/app_server_config.h"
#include "desktop/refinement/app_server/app_server_process.h"
#include "desktop/refinement/app_server/refinement_turn.h"
#include "desktop/refinement/refinement_records.h"
#include "desktop/refinement/text_refiner.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

inline constexpr char const* kCodexAvailableText = "Codex app-server 已找到；只会按需发送识别文字，不发送音频。";

class CodexAppServerRefiner final : public TextRefiner {
public:
    explicit CodexAppServerRefiner(CodexAppServerConfig config);
    ~CodexAppServerRefiner() override;

    TextRefinerProvider provider() const override { return TextRefinerProvider::CodexAppServer; }
    RefinerAvailability availability() override;
    Result<RefinerResult, RefinerError> refine(RefinementRequest const& request) override;
    void shutdown() override;

    CodexAppServerConfig const& config() const { return m_config; }

    // The steps below are the refinement's own; they are public so that the
    // exchange can be tested on a slot of the test's own.

    // Leaves a live, greeted process in `slot`: one that runs and was
    // greeted is kept, any other is stopped and replaced.
    Result<void, RefinerError> ensure_started(std::optional<AppServerProcess>& slot, Deadline deadline);

    // Sends `{id, method, params}` and waits for the reply with that id;
    // what arrives before it is put back for `receive_event`. Answers the
    // reply's `result`.
    Result<JsonValue, RefinerError> request(AppServerProcess& process, std::string_view method, nlohmann::json params, Deadline deadline);

    // One thread, one turn, the wait and the unsubscribe.
    Result<std::string, RefinerError> run_attempt(AppServerProcess& process, RefinementRequest const& request, RefinementAttempt attempt, Deadline deadline);

    Result<std::string, RefinerError> wait_for_turn(AppServerProcess& process, std::string_view thread_id, std::string_view turn_id, std::string_view request_text, Deadline deadline);

    // The pid of the running child, if any.
    std::optional<pid_t> process_id_for_testing();
    void poison_process_lock_for_testing() { m_process.poison_for_testing(); }
    // A deadline shorter than the configuration's whole seconds. Not
    // synchronised: call it between refinements.
    void set_timeout_for_testing(std::chrono::nanoseconds timeout) { m_timeout = timeout; }

private:
    CodexAppServerConfig m_config;
    std::chrono::steady_clock::duration m_timeout;
    core::Guarded<std::optional<AppServerProcess>> m_process;
    std::atomic<std::uint64_t> m_next_request_id { 1 };
};

}
