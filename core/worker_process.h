// ProcessHandle: one started recognition worker with its reader thread.
//
// The worker runs as a PipedChild (core/piped_child.h): a process group of
// its own, input and output piped, standard error shared with ours. The
// reader thread "zorvane-worker-reader" turns every output line into a
// WorkerEvent on an unbounded queue and ends at the first line that is not
// a response (a line longer than `kMaxWorkerLineBytes` included), at a read
// error, at the end of the output or when the handle is stopped. Only the request
// that holds the worker client's process lock touches a handle, so a handle
// belongs to one thread at a time; the reader thread takes no lock.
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

    Receiver<WorkerEvent>::Result next_event(Deadline deadline) { return m_child.next_event(deadline); }

    void stop() { m_child.stop(); }

private:
    explicit ProcessHandle(PipedChild<WorkerEvent> child)
        : m_child(std::move(child))
    {
    }

    PipedChild<WorkerEvent> m_child;
};

// The body of the reader thread: reads `output` line by line until the
// first line that is not a response, a read error or the end of output,
// and until the receiving end is gone.
void read_worker_events(ChildOutput output, Sender<WorkerEvent> events);

}
