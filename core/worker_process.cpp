#include "core/worker_process.h"

#include <fmt/core.h>

namespace core {

using sys::os_error_text;

void read_worker_events(Fd output, Sender<WorkerEvent> events)
{
    LineReader reader(std::move(output));
    for (;;) {
        auto read = reader.read_line();
        if (!read) {
            (void)events.send({ WorkerEvent::Invalid { os_error_text(read.error()) } });
            return;
        }
        if (read->kind != LineRead::Kind::Line) {
            (void)events.send({ WorkerEvent::Closed {} });
            return;
        }
        auto response = read_response_line(read->line);
        if (!response) {
            (void)events.send({ WorkerEvent::Invalid { response.error().event_text() } });
            return;
        }
        if (!events.send({ std::move(*response) }))
            return;
    }
}

WorkerResult<ProcessHandle> ProcessHandle::start(WorkerConfig const& config)
{
    SpawnOptions options {
        .program = config.python.string(),
        .arguments = { config.script.string(), "--engine", config.engine, "--model", config.model.string(), "--log-level", "WARNING" },
        // A bare interpreter name ("python3") is found through PATH; a path
        // is used as it is.
        .search_path = sys::SearchPath::Yes,
        .stdin_mode = Stdio::Piped,
        .stdout_mode = Stdio::Piped,
        .stderr_mode = Stdio::Inherited,
    };
    auto child = ChildProcess::spawn(options);
    if (!child) {
        return std::unexpected(WorkerError::Io { fmt::format("could not start {} with {}: {}",
            config.script.string(), config.python.string(), os_error_text(child.error())) });
    }

    // From here on a failure drops `child`, which kills and reaps it.
    Fd input = child->take_stdin();
    if (!input)
        return std::unexpected(WorkerError::Io { "worker stdin was not available" });
    Fd output = child->take_stdout();
    if (!output)
        return std::unexpected(WorkerError::Io { "worker stdout was not available" });

    auto [sender, receiver] = make_channel<WorkerEvent>();
    auto reader = start_named_thread(kWorkerReaderThreadName, [output = std::move(output), sender = std::move(sender)]() mutable {
        read_worker_events(std::move(output), std::move(sender));
    });
    if (!reader)
        return std::unexpected(WorkerError::Io { fmt::format("could not start worker reader: {}", os_error_text(reader.error())) });

    return ProcessHandle(std::move(*child), std::move(input), std::move(receiver), std::move(*reader));
}

ProcessHandle::ProcessHandle(ChildProcess child, Fd input, Receiver<WorkerEvent> events, Thread reader)
    : m_child(std::move(child))
    , m_stdin(std::move(input))
    , m_events(std::move(events))
    , m_reader(std::move(reader))
{
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : m_child(std::move(other.m_child))
    , m_stdin(std::move(other.m_stdin))
    , m_events(std::move(other.m_events))
    , m_reader(std::move(other.m_reader))
    , m_stopped(std::exchange(other.m_stopped, true))
{
}

ErrorOr<void> ProcessHandle::write_line(std::string_view line, Deadline deadline)
{
    return write_all_before(m_stdin, line, deadline);
}

void ProcessHandle::stop()
{
    if (std::exchange(m_stopped, true))
        return;
    m_stdin.reset();
    // Killing the group also covers a worker that exited on its own but
    // left a descendant holding its output open; the reader below would
    // otherwise never see the end of that output. Failures of the kill and
    // the wait leave nothing more to do.
    (void)m_child.kill_and_wait();
    if (m_reader.joinable())
        (void)m_reader.join();
    // Dropping the receiving end lets nothing queued outlive the process.
    auto dropped = std::move(m_events);
}

}
