// WorkerManager: the client of the speech-recognition worker process.
//
// It starts the worker on the first request, sends one request at a time
// and waits for the matching response for at most `request_timeout`, then
// turns it into a typed result or a WorkerError. Every broken exchange (a
// failed write, no reply in time, closed or unreadable output, an invalid
// envelope, a reply for another request) stops the worker, and the next
// request starts a fresh one; an error object from the worker is an
// ordinary failure and leaves the worker running. Callers never restart the
// worker themselves.
//
// Threads: one WorkerManager is shared by several threads (the command and
// dictation threads, "zorvane-live-asr", the status snapshot). Every
// operation may be called from any of them; exchanges are serialised on the
// process lock, which a request holds from its write until its reply has
// been judged. Lock order: the Host lock before the process lock, never the
// reverse. Going away stops the worker without sending "shutdown".
//
// Each request takes the first response that arrives while it waits;
// responses that arrive while none waits (a worker answering twice, or
// writing while idle) are dropped as they arrive, so an idle worker cannot
// grow our memory.
#pragma once

#include "core/guarded.h"
#include "core/protocol.h"
#include "core/protocol_records.h"
#include "core/worker_config.h"
#include "core/worker_error.h"
#include "core/worker_process.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace core {

struct TranscribeRequest {
    std::filesystem::path audio_path; // must be absolute
    std::optional<std::string> language;
    std::optional<std::string> context;
};

struct StreamStartRequest {
    std::string finalization_mode { "accuracy" };
    std::string endpointing_mode { "energy" };
    std::optional<std::string> language { "zh" };
    std::optional<std::string> context;
    double chunk_size_seconds { 4.0 };
    double max_context_seconds { 30.0 };
};

// The parameter object of a request; it keeps its keys sorted.
using WorkerParams = nlohmann::json;

class WorkerManager {
public:
    explicit WorkerManager(WorkerConfig config);
    WorkerManager(WorkerManager const&) = delete;
    WorkerManager& operator=(WorkerManager const&) = delete;
    ~WorkerManager();

    WorkerConfig const& config() const { return m_config; }

    WorkerResult<HealthInfo> health();
    WorkerResult<LoadInfo> load(std::string const& engine);
    WorkerResult<TranscriptionInfo> transcribe(TranscribeRequest request);
    WorkerResult<StreamingTranscriptionInfo> stream_start(StreamStartRequest request);
    WorkerResult<StreamingTranscriptionInfo> stream_feed(std::span<int16_t const> samples, uint32_t sample_rate);
    WorkerResult<StreamingTranscriptionInfo> stream_finish();
    // The worker's `cancelled` flag.
    WorkerResult<bool> stream_cancel();
    // Without a worker it succeeds at once and starts none.
    WorkerResult<void> shutdown();
    // Never fails and never starts a worker; reaps one that has exited.
    bool is_running();

    // The pid of the recorded worker, if any.
    std::optional<pid_t> process_id_for_testing();
    // How many responses of the recorded worker arrived while no request
    // waited for one (and were dropped), if there is a worker.
    std::optional<uint64_t> dropped_lines_for_testing();
    void poison_process_lock_for_testing() { m_process.poison_for_testing(); }
    // Lets a test start the worker with a generous time-out and then time
    // out one exchange quickly. Not synchronised: call it between requests.
    void set_request_timeout_for_testing(std::chrono::nanoseconds timeout) { m_config.request_timeout = timeout; }

private:
    WorkerResult<void> ensure_started();
    WorkerResult<WorkerResponse> request(std::string_view method, WorkerParams params);
    template<typename Record>
    WorkerResult<Record> call(std::string_view method, WorkerParams params);

    WorkerConfig m_config;
    Guarded<std::optional<ProcessHandle>> m_process;
    std::atomic<uint64_t> m_next_id { 1 };
};

}
