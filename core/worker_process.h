// ProcessHandle: one started recognition worker with its reader thread.
//
// The worker runs as a PipedChild (core/piped_child.h): a process group of
// its own, input and output piped, standard error shared with ours. The
// reader thread "zorvane-worker-reader" turns output lines into
// WorkerEvents on a queue and ends at the first line that is not a
// response (a line longer than `kMaxWorkerLineBytes` included), at a read
// error, at the end of the output or when the handle is stopped. Only the
// request that holds the worker client's process lock touches a handle, so
// a handle belongs to one thread at a time; the reader thread takes no lock.
//
// A response is queued only while a request waits for one: `await_reply`
// opens the gate before the request is written, and the first response
// read after it closes the gate again. Every other response (a second
// answer, or lines a worker writes while no request is open) is dropped as
// it arrives and counted, so the queue never holds more than one response
// and the reader's final event, however much an idle worker writes.
//
// `stop` ends the worker for good: the whole process group killed, the
// worker reaped, its input closed, the queue dropped, the reader stopped
// and joined, without waiting for the end of the output (a descendant in a
// session of its own may hold it open). A handle that goes away unstopped
// stops itself.
#pragma once

#include "core/channel.h"
#include "core/child_process_io.h"
#include "core/piped_child.h"
#include "core/protocol.h"
#include "core/thread.h"
#include "core/worker_config.h"
#include "core/worker_error.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace core {

struct WorkerEvent {
    // A line could not be read or parsed; the reader has ended.
    struct Invalid {
        std::string text;
    };
    // The output reached its end; the reader has ended.
    struct Closed { };

    std::variant<WorkerResponse, Invalid, Closed> value;
};

// Shared by a handle and its reader thread: whether a request waits for a
// response, and how many responses came while none did.
struct ReplyGate {
    std::atomic<bool> awaited { false };
    std::atomic<uint64_t> dropped { 0 };
};

inline constexpr char const* kWorkerReaderThreadName = "zorvane-worker-reader";
// The longest reply line read. The longest real reply, the transcription of
// a recording of several hours, is well below a megabyte; a worker that
// writes more without a line feed is broken, and the reader stops holding
// its bytes there.
inline constexpr size_t kMaxWorkerLineBytes = 16 * 1024 * 1024;

class ProcessHandle {
public:
    // Starts the interpreter with the script and the engine and model
    // arguments, and the reader thread. A worker whose reader cannot be
    // started is killed and reaped before the error is returned.
    static WorkerResult<ProcessHandle> start(WorkerConfig const& config);

    ProcessHandle(ProcessHandle&&) noexcept = default;
    ProcessHandle& operator=(ProcessHandle&&) = delete;

    pid_t pid() const { return m_child.pid(); }

    // Whether the worker has ended, without reaping it.
    ErrorOr<bool> has_exited() { return m_child.has_exited(); }

    // Writes `line` (which ends in a line feed) to the worker's input,
    // giving up at the deadline.
    ErrorOr<void> write_line(std::string_view line, Deadline deadline) { return m_child.write_all(line, deadline); }

    // Lets the next response through; called before the request is
    // written, so that a quick reply is never taken for a stray one.
    void await_reply() { m_gate->awaited.store(true, std::memory_order_release); }

    // The responses that arrived while no request waited for one.
    uint64_t dropped_lines() const { return m_gate->dropped.load(std::memory_order_relaxed); }

    Receiver<WorkerEvent>::Result next_event(Deadline deadline) { return m_child.next_event(deadline); }

    void stop() { m_child.stop(); }

private:
    ProcessHandle(PipedChild<WorkerEvent> child, std::shared_ptr<ReplyGate> gate)
        : m_child(std::move(child))
        , m_gate(std::move(gate))
    {
    }

    PipedChild<WorkerEvent> m_child;
    std::shared_ptr<ReplyGate> m_gate;
};

// The body of the reader thread: reads `output` line by line until the
// first line that is not a response, a read error or the end of output,
// and until the receiving end is gone. A response passes only through an
// open `gate`, which it closes.
void read_worker_events(ChildOutput output, Sender<WorkerEvent> events, ReplyGate& gate);

}
