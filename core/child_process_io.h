// Deadline-bounded I/O on the pipes (or sockets) of a child process.
//
// `write_all_before` writes a whole text, giving up at a deadline, so a
// child that stops reading its input cannot hold the writer forever; it
// switches the descriptor to non-blocking mode, which only affects our own
// end of a pipe. `LineReader` reads one line at a time through a buffer,
// optionally until a deadline; bytes read past a line, or of a line not yet
// complete when the deadline passed, are kept for the next call. A reader
// may cap the length of a line, so a peer that never sends a line feed
// cannot make it hold unbounded memory. Both are used by one thread at a
// time.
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

struct LineRead {
    enum class Kind {
        Line,       // `line` holds one line with its line feed, or the last
                    // bytes before the end of input without one
        EndOfInput, // nothing is left
        TimedOut,   // the deadline passed; partial data stays buffered
        TooLong,    // more than the cap arrived without a line feed; the
                    // reader must not be used again
    };
    Kind kind;
    std::string line;
};

class LineReader {
public:
    static constexpr size_t kBufferSize = 8192;

    static constexpr size_t kNoLimit = SIZE_MAX;

    // `max_line` counts the bytes of a line before its line feed.
    explicit LineReader(Fd fd, size_t max_line = kNoLimit)
        : m_fd(std::move(fd))
        , m_max_line(max_line)
    {
    }

    // Without a deadline the read blocks until a line or the end arrives.
    ErrorOr<LineRead> read_line(std::optional<Deadline> deadline = std::nullopt);

    Fd const& fd() const { return m_fd; }

private:
    Fd m_fd;
    size_t m_max_line;
    std::string m_pending;
    bool m_at_end { false };
};

}
