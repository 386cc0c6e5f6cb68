// Deadline-bounded I/O on the pipes (or sockets) of a child process.
//
// `write_all_before` writes a whole text, giving up at a deadline, so a
// child that stops reading its input cannot hold the writer forever; it
// switches the descriptor to non-blocking mode, which only affects our own
// end of a pipe. `LineReader` reads one line at a time through a buffer,
// optionally until a deadline; bytes read past a line, or of a line not yet
// complete when the deadline passed, are kept for the next call. A reader
// may cap the length of a line, so a peer that never sends a line feed
// cannot make it hold unbounded memory. A reader may also watch a stop
// descriptor (the read end of a pipe whose write end its owner closes to
// stop it): a read that waits then ends as soon as the stop comes, whatever
// the writer side does, since a descendant of a child may hold the output
// open long after the child itself was killed. Both are used by one thread
// at a time.
#pragma once

#include "core/error.h"
#include "core/fd.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

using Deadline = std::chrono::steady_clock::time_point;

// Fails with ETIMEDOUT (named "write") when the deadline passes first, and
// with the write's own error (EPIPE when the reader has gone).
ErrorOr<void> write_all_before(Fd const& fd, std::string_view data, Deadline deadline);

// The output of a child as its reader thread gets it: the output itself and
// the stop descriptor of its owner.
struct ChildOutput {
    Fd fd;
    Fd stop;
};

struct LineRead {
    enum class Kind {
        Line,       // `line` holds one line with its line feed, or the last
                    // bytes before the end of input without one
        EndOfInput, // nothing is left
        TimedOut,   // the deadline passed; partial data stays buffered
        TooLong,    // more than the cap arrived without a line feed; the
                    // reader must not be used again
        Stopped,    // the stop descriptor was signalled
    };
    Kind kind;
    std::string line;
};

class LineReader {
public:
    static constexpr size_t kBufferSize = 8192;

    static constexpr size_t kNoLimit = SIZE_MAX;

    // `max_line` counts the bytes of a line before its line feed. `stop`,
    // when valid, is watched by every wait.
    explicit LineReader(Fd fd, size_t max_line = kNoLimit, Fd stop = {})
        : m_fd(std::move(fd))
        , m_stop(std::move(stop))
        , m_max_line(max_line)
    {
    }

    // Without a deadline the read blocks until a line or the end arrives.
    ErrorOr<LineRead> read_line(std::optional<Deadline> deadline = std::nullopt);

    Fd const& fd() const { return m_fd; }

private:
    Fd m_fd;
    Fd m_stop;
    size_t m_max_line;
    std::string m_pending;
    bool m_at_end { false };
};

}
