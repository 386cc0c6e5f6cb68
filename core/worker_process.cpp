/*
 * Launches the worker child and turns its output into queued events. `start` builds the command
 * line and hands the reader body to PipedChild as a lambda. That lambda and the returned handle
 * share one ReplyGate, through which the requesting side tells the reader thread that a reply is
 * wanted. Start failures come back as WorkerError::Io, with a text for the step that failed.
 */
#include "core/worker_process.h"

#include <fmt/core.h>

namespace core {

using sys::os_error_text;

void read_worker_events(ChildOutput output, Sender<WorkerEvent> events, ReplyGate& gate)
{
    LineReader reader(std::move(output.fd), kMaxWorkerLineBytes, std::move(output.stop));
    for (;;) {
        auto read = reader.read_line();
        if (!read) {
            (void)events.send({ WorkerEvent::Invalid { os_error_text(read.error()) } });
            return;
        }
        switch (read->kind) {
        case LineRead::Kind::Line:
            break;
        case LineRead::Kind::TooLong:
            (void)events.send({ WorkerEvent::Invalid { fmt::format("worker reply line is longer than {} bytes", kMaxWorkerLineBytes) } });
            return;
        case LineRead::Kind::Stopped:
            // A stop asked for from our own side queues no final event.
            return;
        case LineRead::Kind::EndOfInput:
        case LineRead::Kind::TimedOut:
            (void)events.send({ WorkerEvent::Closed {} });
            return;
        }
        // Parsed before the gate is consulted, so an unreadable line ends the reader even while no
        // request waits.
        auto response = read_response_line(read->line);
        if (!response) {
            (void)events.send({ WorkerEvent::Invalid { response.error().event_text() } });
            return;
        }
        bool awaited = true;
        // Tests and closes the gate in one atomic step. With two replies after one request, the
        // first turns true into false and is queued; the second finds false and adds 1 to
        // `dropped`. `awaited` is set anew for each line because a failed exchange overwrites it
        // with false.
        if (!gate.awaited.compare_exchange_strong(awaited, false, std::memory_order_acq_rel)) {
            gate.dropped.fetch_add(1, std::memory_order_relaxed);
            continue;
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
        .stderr_mode = Stdio::Inherited,
    };
    // Shared ownership keeps the gate's address fixed while the handle is moved, and the lambda's
    // copy keeps it alive for the reader.
    auto gate = std::make_shared<ReplyGate>();
    auto child = PipedChild<WorkerEvent>::start(options, kWorkerReaderThreadName,
        [gate](ChildOutput output, Sender<WorkerEvent> events) { read_worker_events(std::move(output), std::move(events), *gate); });
    if (!child) {
        auto const& error = child.error().error;
        switch (child.error().step) {
        case PipedChildStartStep::Spawn:
            return std::unexpected(WorkerError::Io { fmt::format("could not start {} with {}: {}",
                config.script.string(), config.python.string(), os_error_text(error)) });
        case PipedChildStartStep::Stdin:
            return std::unexpected(WorkerError::Io { "worker stdin was not available" });
        case PipedChildStartStep::Stdout:
            return std::unexpected(WorkerError::Io { "worker stdout was not available" });
        case PipedChildStartStep::ReaderThread:
            break;
        }
        return std::unexpected(WorkerError::Io { fmt::format("could not start worker reader: {}", os_error_text(error)) });
    }
    return ProcessHandle(std::move(*child), std::move(gate));
}

}
