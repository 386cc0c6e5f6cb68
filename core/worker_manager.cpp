/*
 * Runs request and reply exchanges with a worker process that is started on demand. A public
 * operation builds its parameters and passes them through call or call_answered to request, which
 * starts the process if needed, writes one line and judges the event that comes back. The process
 * handle sits behind m_process; a separate lock, m_observed, guards a small summary of the
 * worker's state, so that observe can answer while an exchange is in progress. Where both locks
 * are held, the process lock is taken first.
 */
#include "core/worker_manager.h"

#include "core/base64.h"
#include "core/utf8.h"

#include <fmt/core.h>
#include <vector>

namespace core {

namespace {

using Clock = std::chrono::steady_clock;

WorkerError const kLockPoisoned = WorkerError::Io { "worker process lock poisoned" };

// How often a wait for a reply asks whether the worker itself has ended,
// and how long its reader then has to pass on what it wrote before.
constexpr auto kExitPollInterval = std::chrono::milliseconds(100);
constexpr auto kExitGrace = std::chrono::milliseconds(500);

// The next event of the worker, or the end of the wait. The end of the
// worker's output normally tells that it exited, but a descendant that left
// its process group may hold the output open for as long as it lives; so
// the wait also asks, between slices, whether the worker has exited. Once it
// has, everything it wrote is in the pipe already: the reader gets a moment
// to pass it on, and then the wait ends as at the end of the output
// (Disconnected). The deadline bounds it all.
Receiver<WorkerEvent>::Result next_event_or_exit(ProcessHandle& handle, Clock::time_point deadline)
{
    for (;;) {
        auto event = handle.next_event(std::min(deadline, Clock::now() + kExitPollInterval));
        // A Timeout before the deadline means only that one 100 ms slice has passed. An event, a
        // different error or a reached deadline ends the wait here.
        if (event || event.error() != RecvError::Timeout || Clock::now() >= deadline)
            return event;
        auto exited = handle.has_exited();
        // If the process cannot be asked, it is treated as still running and the wait goes on
        // until the deadline.
        if (!exited || !*exited)
            continue;
        auto last = handle.next_event(std::min(deadline, Clock::now() + kExitGrace));
        if (last || last.error() != RecvError::Timeout || Clock::now() >= deadline)
            return last;
        // With time still left, a silent grace period is reported as Disconnected, which request
        // turns into WorkerExited. Returning the Timeout would blame a slow worker for one that
        // has ended.
        return std::unexpected(RecvError::Disconnected);
    }
}

// An absent value becomes a JSON null, so the key is still sent.
WorkerParams optional_text(std::optional<std::string> const& text)
{
    if (!text)
        return nullptr;
    return *text;
}

}

WorkerManager::WorkerManager(WorkerConfig config)
    : m_config(std::move(config))
{
}

// The caller must hold the process lock. The summary is reset first, even when the slot is empty,
// so observers stop seeing a running worker before the stop itself begins.
void WorkerManager::stop_process(std::optional<ProcessHandle>& slot)
{
    if (auto observed = m_observed.lock())
        **observed = Observed {};
    if (!slot)
        return;
    // The handle is moved out and the slot emptied before stop(), so the slot does not refer to a
    // process that is being stopped.
    ProcessHandle handle = std::move(*slot);
    slot.reset();
    handle.stop();
}

// Applies a change to the summary if it still describes the process that gave the answer. Callers
// no longer hold the process lock here, so the worker may have been replaced meanwhile: an answer
// from process 3 is ignored once process 4 is recorded, and also after a stop, when `running` is
// false.
template<typename Change>
void WorkerManager::note(uint64_t process, Change change)
{
    auto observed = m_observed.lock();
    if (!observed || (*observed)->process != process || !(*observed)->seen.running)
        return;
    change((*observed)->seen);
}

WorkerManager::~WorkerManager()
{
    auto guard = m_process.lock();
    if (guard)
        stop_process(**guard);
}

// Leaves a running worker in the slot or returns the reason why not. The lock is released on
// return, so request has to check the slot again under its own lock.
WorkerResult<void> WorkerManager::ensure_started()
{
    auto guard = m_process.lock();
    if (!guard)
        return std::unexpected(kLockPoisoned);
    auto& slot = **guard;
    if (slot) {
        auto exited = slot->has_exited();
        // A worker whose state cannot be read is replaced just like one that has exited.
        if (exited && !*exited)
            return {};
        stop_process(slot);
    }
    // If the start fails, TRY returns its error before anything is stored, so the slot stays empty
    // and a later request tries again.
    slot.emplace(TRY(ProcessHandle::start(m_config)));
    // Changed under the process lock; the new number tells this worker's answers from those of
    // earlier ones.
    ++m_process_serial;
    if (auto observed = m_observed.lock())
        **observed = Observed { .seen = { .running = true }, .process = m_process_serial };
    return {};
}

WorkerResult<WorkerManager::Answered<WorkerResponse>> WorkerManager::request(std::string_view method, WorkerParams params)
{
    TRY(ensure_started());

    // The number is drawn before the process lock is taken, so concurrent requests may be written
    // in a different order than they are numbered. Relaxed order is enough because the counter
    // needs only to give distinct values.
    uint64_t number = m_next_id.fetch_add(1, std::memory_order_relaxed);
    std::string id = request_id(number);
    auto line = write_request_line(WorkerRequest { .version = kProtocolVersion, .id = id, .method = std::string(method), .params = std::move(params) });
    if (!line)
        return std::unexpected(WorkerError::Json { line.error().text() });

    auto guard = m_process.lock();
    if (!guard)
        return std::unexpected(kLockPoisoned);
    auto& slot = **guard;
    // Another thread may have stopped the worker since ensure_started released the lock.
    if (!slot)
        return std::unexpected(WorkerError::WorkerExited {});

    // Must come before the write: a response that arrives while no request waits is dropped, and a
    // fast worker could answer before a later call.
    slot->await_reply();
    // The write shares the reply's time-out, so a worker that stops reading
    // its input cannot hold the lock for ever.
    if (auto written = slot->write_line(*line, Clock::now() + m_config.request_timeout); !written) {
        stop_process(slot);
        return std::unexpected(WorkerError::Io { fmt::format("could not write request: {}", sys::os_error_text(written.error())) });
    }

    // The deadline is computed anew after the write, so with a time-out of 120 s the write and the
    // wait together can take up to about 240 s.
    auto event = next_event_or_exit(*slot, Clock::now() + m_config.request_timeout);
    if (!event) {
        stop_process(slot);
        if (event.error() == RecvError::Timeout)
            return std::unexpected(WorkerError::Timeout { id });
        return std::unexpected(WorkerError::WorkerExited {});
    }
    if (auto* invalid = std::get_if<WorkerEvent::Invalid>(&event->value)) {
        stop_process(slot);
        return std::unexpected(WorkerError::Protocol { invalid->text });
    }
    if (std::holds_alternative<WorkerEvent::Closed>(event->value)) {
        stop_process(slot);
        return std::unexpected(WorkerError::WorkerExited {});
    }
    auto& response = std::get<WorkerResponse>(event->value);
    if (auto invalid = response.validate(); !invalid) {
        stop_process(slot);
        return std::unexpected(WorkerError::Protocol { invalid.error().text() });
    }
    // A reply with another id means that requests and replies are out of step, so later replies
    // could not be matched either; the process is stopped.
    if (response.id != id) {
        stop_process(slot);
        return std::unexpected(WorkerError::ResponseIdMismatch { id, response.id });
    }
    // The serial is read while the lock is still held, so it names the process that gave this
    // reply.
    return Answered<WorkerResponse> { .record = std::move(response), .process = m_process_serial };
}

// Converts the reply's payload into a Record and keeps the serial beside it for note. An error
// object becomes WorkerError::Worker with its code and message, and the process is left alone.
template<typename Record>
WorkerResult<WorkerManager::Answered<Record>> WorkerManager::call_answered(std::string_view method, WorkerParams params)
{
    auto answered = TRY(request(method, std::move(params)));
    auto record = std::move(answered.record).template into_result<Record>();
    if (!record)
        return std::unexpected(WorkerError::Worker { std::move(record.error().code), std::move(record.error().message) });
    return Answered<Record> { .record = std::move(*record), .process = answered.process };
}

template<typename Record>
WorkerResult<Record> WorkerManager::call(std::string_view method, WorkerParams params)
{
    return TRY(call_answered<Record>(method, std::move(params))).record;
}

WorkerResult<HealthInfo> WorkerManager::health()
{
    auto answered = TRY(call_answered<HealthInfo>("health", WorkerParams::object()));
    note(answered.process, [&](WorkerObservation& seen) {
        seen.ready = answered.record.worker_ready;
        seen.engine = answered.record.engine;
        seen.model_loaded = answered.record.model_loaded;
    });
    return std::move(answered.record);
}

WorkerResult<LoadInfo> WorkerManager::load(std::string const& engine)
{
    auto answered = TRY(call_answered<LoadInfo>("load", WorkerParams { { "engine", engine } }));
    note(answered.process, [&](WorkerObservation& seen) {
        // The load reply is not asked for readiness; its success counts as proof.
        seen.ready = true;
        seen.engine = answered.record.engine;
        seen.model_loaded = answered.record.model_loaded;
    });
    return std::move(answered.record);
}

WorkerResult<TranscriptionInfo> WorkerManager::transcribe(TranscribeRequest request)
{
    // Both path checks come before call, so a bad path neither starts a worker nor disturbs a
    // running one.
    if (!request.audio_path.is_absolute())
        return std::unexpected(WorkerError::Protocol { "audio path must be absolute before crossing the worker boundary" });
    // A path that is not UTF-8 cannot be written as a JSON string.
    if (!is_valid_utf8(request.audio_path.native()))
        return std::unexpected(WorkerError::Json { "path contains invalid UTF-8 characters" });
    return call<TranscriptionInfo>("transcribe",
        WorkerParams {
            { "audio_path", request.audio_path.native() },
            { "context", optional_text(request.context) },
            { "language", optional_text(request.language) },
        });
}

WorkerResult<StreamingTranscriptionInfo> WorkerManager::stream_start(StreamStartRequest request)
{
    return call<StreamingTranscriptionInfo>("stream_start",
        WorkerParams {
            { "chunk_size_seconds", request.chunk_size_seconds },
            { "context", request.context.value_or("") },
            { "endpointing_mode", request.endpointing_mode },
            { "finalization_mode", request.finalization_mode },
            { "language", optional_text(request.language) },
            { "max_context_seconds", request.max_context_seconds },
        });
}

WorkerResult<StreamingTranscriptionInfo> WorkerManager::stream_feed(std::span<int16_t const> samples, uint32_t sample_rate)
{
    if (samples.empty())
        return std::unexpected(WorkerError::Protocol { "stream audio chunk must not be empty" });
    std::vector<unsigned char> bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t sample : samples) {
        // Written low byte first whatever the host's byte order. The unsigned copy keeps the bit
        // pattern: -2 becomes 0xFFFE and is sent as FE FF.
        auto value = static_cast<uint16_t>(sample);
        bytes.push_back(static_cast<unsigned char>(value & 0xFF));
        bytes.push_back(static_cast<unsigned char>(value >> 8));
    }
    return call<StreamingTranscriptionInfo>("stream_feed",
        WorkerParams {
            { "pcm_s16le_base64", base64_encode(bytes) },
            { "sample_rate", sample_rate },
        });
}

WorkerResult<StreamingTranscriptionInfo> WorkerManager::stream_finish()
{
    return call<StreamingTranscriptionInfo>("stream_finish", WorkerParams::object());
}

WorkerResult<bool> WorkerManager::stream_cancel()
{
    auto info = TRY(call<StreamCancelInfo>("stream_cancel", WorkerParams::object()));
    return info.cancelled;
}

WorkerResult<void> WorkerManager::shutdown()
{
    {
        // This scope ends before call, which takes the process lock again in ensure_started and in
        // request.
        auto guard = m_process.lock();
        if (!guard)
            return std::unexpected(kLockPoisoned);
        if (!**guard)
            return {};
    }
    auto ack = TRY(call<ShutdownAck>("shutdown", WorkerParams::object()));
    // Without the acknowledgement the process is left in its slot and stays usable.
    if (!ack.shutting_down)
        return std::unexpected(WorkerError::Protocol { "worker shutdown response was not acknowledged" });
    auto guard = m_process.lock();
    if (!guard)
        return std::unexpected(kLockPoisoned);
    // The acknowledgement alone does not end the process here; stop_process also clears the slot
    // and the summary.
    stop_process(**guard);
    return {};
}

bool WorkerManager::is_running()
{
    auto guard = m_process.lock();
    if (!guard)
        return false;
    auto& slot = **guard;
    if (!slot)
        return false;
    auto exited = slot->has_exited();
    // A failed query answers false but keeps the handle, so a later call can ask again.
    if (!exited)
        return false;
    if (*exited) {
        stop_process(slot);
        return false;
    }
    return true;
}

std::optional<uint64_t> WorkerManager::dropped_lines_for_testing()
{
    auto guard = m_process.lock();
    if (!guard || !**guard)
        return std::nullopt;
    return (**guard)->dropped_lines();
}

// Reports the worker's state without waiting for an exchange. If the process lock is free, an
// exited worker is cleared away first; if a request holds it, the last recorded summary is
// returned as it stands.
WorkerObservation WorkerManager::observe()
{
    if (auto guard = m_process.try_lock()) {
        auto& slot = **guard;
        if (slot) {
            auto exited = slot->has_exited();
            // Like `is_running`: a process that cannot be asked is not
            // counted as running, and is not signalled on a guess.
            if (!exited)
                return WorkerObservation {};
            if (*exited)
                stop_process(slot);
        }
    }
    // The process lock was released at the end of the block above, so reading the summary does not
    // hold up a request.
    auto observed = m_observed.lock();
    return observed ? (*observed)->seen : WorkerObservation {};
}

std::optional<pid_t> WorkerManager::process_id_for_testing()
{
    auto guard = m_process.lock();
    if (!guard || !**guard)
        return std::nullopt;
    return (**guard)->pid();
}

}
