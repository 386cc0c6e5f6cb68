// PipedChild<Event>: a started program whose input we write and whose
// output a reader thread of its own turns into events.
//
// The program is started with `ChildProcess` (its own process group, pipes
// closed on exec), with standard input and output piped. The reader thread
// runs the body it is given on the output and the sending end of an
// unbounded channel; the owner waits for events on the receiving end with
// a deadline. Writes to the input are bounded by a deadline too, so a
// program that stops reading cannot hold its writer.
//
// `stop` ends the program for good, in this order: the whole process group
// killed, the program reaped, the input closed, the receiving end dropped
// (a reader still sending ends there), the reader's stop signalled, the
// reader joined. A pid is never signalled after it was reaped. The reader
// watches the stop in every wait, so `stop` never waits for the end of the
// output: a descendant that left the process group (a session of its own,
// `setsid`) is out of reach of the group kill and may hold the output open
// for as long as it lives, but it can no longer hold the owner. Such a
// descendant is not ended. A PipedChild that goes away unstopped stops
// itself.
//
// Used by one thread at a time (its owner holds a lock around it); the
// reader thread touches only the output and the sending end.
#pragma once

#include "core/channel.h"
#include "core/child_process.h"
#include "core/child_process_io.h"
#include "core/thread.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace core {

// Which step of a start failed; the callers word each one themselves.
enum class PipedChildStartStep {
    Spawn,        // posix_spawn refused (the error names the call)
    Stdin,        // the child has no piped standard input
    Stdout,       // the child has no piped standard output
    ReaderThread, // the reader thread could not be created
};

struct PipedChildStartError {
    PipedChildStartStep step;
    Error error;
};

namespace detail {

struct StartedPipes {
    ChildProcess child;
    Fd input;
    Fd output;
    Fd stop_trigger;
    Fd stop_watch;
};

// Spawns with standard input and output piped, whatever `options` says
// about them, and makes the reader's stop pipe (close-on-exec, so no child
// holds it). A child whose pipes are missing is killed and reaped.
std::expected<StartedPipes, PipedChildStartError> spawn_piped(SpawnOptions options);

}

template<typename Event>
class PipedChild {
public:
    // The body reads `output.fd` and must end once `output.stop` is
    // signalled (a `LineReader` made from it does).
    using ReaderBody = std::move_only_function<void(ChildOutput output, Sender<Event> events)>;

    // A child whose reader cannot be started is killed and reaped before
    // the error is returned.
    static std::expected<PipedChild, PipedChildStartError> start(SpawnOptions options, std::string reader_name, ReaderBody body)
    {
        auto pipes = detail::spawn_piped(std::move(options));
        if (!pipes)
            return std::unexpected(std::move(pipes.error()));
        auto [sender, receiver] = make_channel<Event>();
        auto reader = start_named_thread(std::move(reader_name),
            [body = std::move(body), output = ChildOutput { std::move(pipes->output), std::move(pipes->stop_watch) },
                sender = std::move(sender)]() mutable { body(std::move(output), std::move(sender)); });
        if (!reader)
            return std::unexpected(PipedChildStartError { PipedChildStartStep::ReaderThread, std::move(reader.error()) });
        return PipedChild(std::move(pipes->child), std::move(pipes->input), std::move(pipes->stop_trigger), std::move(receiver),
            std::move(*reader));
    }

    PipedChild(PipedChild&& other) noexcept
        : m_child(std::move(other.m_child))
        , m_stdin(std::move(other.m_stdin))
        , m_stop_trigger(std::move(other.m_stop_trigger))
        , m_events(std::move(other.m_events))
        , m_reader(std::move(other.m_reader))
        , m_stopped(std::exchange(other.m_stopped, true))
    {
    }
    PipedChild& operator=(PipedChild&&) = delete;
    PipedChild(PipedChild const&) = delete;
    PipedChild& operator=(PipedChild const&) = delete;
    ~PipedChild() { stop(); }

    pid_t pid() const { return m_child.pid(); }

    // Whether the program has ended, without reaping it.
    ErrorOr<bool> has_exited() { return m_child.has_exited(); }

    // Fails with ETIMEDOUT (named "write") when the deadline passes first.
    ErrorOr<void> write_all(std::string_view data, Deadline deadline) { return write_all_before(m_stdin, data, deadline); }

    // Disconnected once stopped.
    typename Receiver<Event>::Result next_event(Deadline deadline)
    {
        if (!m_events)
            return std::unexpected(RecvError::Disconnected);
        return m_events->recv_deadline(deadline);
    }

    void stop()
    {
        if (std::exchange(m_stopped, true))
            return;
        // Failures of the kill and the wait leave nothing more to do.
        (void)m_child.kill_and_wait();
        m_stdin.reset();
        // Nothing queued outlives the program.
        m_events.reset();
        // Closing the trigger wakes the reader wherever it waits.
        m_stop_trigger.reset();
        // A reader that ended by an exception has been reported by the
        // thread filter already.
        if (m_reader.joinable())
            (void)m_reader.join();
    }

private:
    PipedChild(ChildProcess child, Fd input, Fd stop_trigger, Receiver<Event> events, Thread reader)
        : m_child(std::move(child))
        , m_stdin(std::move(input))
        , m_stop_trigger(std::move(stop_trigger))
        , m_events(std::move(events))
        , m_reader(std::move(reader))
    {
    }

    ChildProcess m_child;
    Fd m_stdin;
    Fd m_stop_trigger; // the write end of the reader's stop pipe
    std::optional<Receiver<Event>> m_events;
    Thread m_reader;
    bool m_stopped { false };
};

}
