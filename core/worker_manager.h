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
// What the windows show of the worker is `observe`: whether the process
// runs and what that same process last said of itself in a health or load
// answer. It is forgotten with the process (an exit, a kill, a stop after a
// broken exchange, a shutdown), so a new process starts out having said
// nothing, and it is read without waiting for an exchange in progress.
//
// Threads: one WorkerManager is shared by several threads (the command and
// dictation threads, "zorvane-live-asr", the status snapshot). Every
// operation may be called from any of them; exchanges are serialised on the
// process lock, which a request holds from its write until its reply has
// been judged. Lock order: the Host lock before the process lock, never the
// reverse; the observation's lock is a leaf, taken after the process lock
// and for a copy or one change only. Going away stops the worker without
// sending "shutdown".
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

// The worker as it is: all false and empty while no process runs.
struct WorkerObservation {
    bool running { false };
    // The running process answered that it is ready (its health), or
    // loaded an engine.
    bool ready { false };
    // The engine that process last named.
    std::string engine;
    // That process last said its model is loaded.
    bool model_loaded { false };

    bool operator==(WorkerObservation const&) const = default;
};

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
    // Never fails, never starts a worker and never waits for an exchange:
    // with no exchange under way it asks the process itself (and reaps one
    // that has exited); during one, the exchange's own outcome is what
    // will change it.
    WorkerObservation observe();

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
    // An answer and the process that gave it (its serial number).
    template<typename Record>
    struct Answered {
        Record record;
        uint64_t process;
    };
    struct Observed {
        WorkerObservation seen;
        uint64_t process { 0 };
    };

    WorkerResult<void> ensure_started();
    WorkerResult<Answered<WorkerResponse>> request(std::string_view method, WorkerParams params);
    template<typename Record>
    WorkerResult<Answered<Record>> call_answered(std::string_view method, WorkerParams params);
    template<typename Record>
    WorkerResult<Record> call(std::string_view method, WorkerParams params);
    // Takes the worker out of the slot, stops it and forgets what it said.
    // The caller holds the process lock.
    void stop_process(std::optional<ProcessHandle>& slot);
    // Records what process `process` said, unless another one runs by now.
    template<typename Change>
    void note(uint64_t process, Change change);

    WorkerConfig m_config;
    Guarded<std::optional<ProcessHandle>> m_process;
    // Guarded by the process lock: the serial number of the last process started.
    uint64_t m_process_serial { 0 };
    Guarded<Observed> m_observed;
    std::atomic<uint64_t> m_next_id { 1 };
};

}
