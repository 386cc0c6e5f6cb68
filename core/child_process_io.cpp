/*
 * Waits on descriptors with poll and moves bytes to and from them under an absolute deadline. The
 * writer tries to write first and polls when the descriptor is full; the reader searches its
 * buffer first, and polls and reads when that holds no complete line. The time left is worked out
 * afresh before a poll, so retries do not stretch the deadline.
 */
#include "core/child_process_io.h"

#include "core/sys.h"

#include <array>
#include <fcntl.h>

namespace core {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left, rounded up so that a wait never spins at 0 just before
// the deadline; none once it has passed.
std::optional<int> milliseconds_until(Deadline deadline)
{
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return std::nullopt;
    auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // The cap of one hour keeps the count within an int. A deadline three hours off is waited out
    // in several polls, since both callers loop after a poll that returns 0.
    return static_cast<int>(std::min<decltype(milliseconds)>(milliseconds, 60 * 60 * 1000));
}

// Waits until `fd` is ready for `events` or the deadline passes. False on
// time-out.
ErrorOr<bool> wait_until_ready(int fd, short events, Deadline deadline)
{
    for (;;) {
        auto timeout = milliseconds_until(deadline);
        if (!timeout)
            return false;
        std::array<pollfd, 1> fds { pollfd { fd, events, 0 } };
        if (TRY(sys::poll(fds, *timeout)) > 0)
            return true;
    }
}

enum class InputWait {
    Ready,
    TimedOut,
    Stopped,
};

// Waits for input on `fd`, the stop on `stop_fd` (when not -1) or the
// deadline (when given); the stop wins over input that is ready too.
ErrorOr<InputWait> wait_for_input(int fd, int stop_fd, std::optional<Deadline> deadline)
{
    for (;;) {
        int timeout = -1;
        if (deadline) {
            auto left = milliseconds_until(*deadline);
            if (!left)
                return InputWait::TimedOut;
            timeout = *left;
        }
        std::array<pollfd, 2> fds { pollfd { fd, POLLIN, 0 }, pollfd { stop_fd, POLLIN, 0 } };
        size_t const count = stop_fd >= 0 ? 2 : 1;
        if (TRY(sys::poll(std::span(fds.data(), count), timeout)) == 0)
            continue;
        // Tests for whatever event came, not just POLLIN: closing the write end of a pipe may show
        // as POLLHUP alone.
        if (count == 2 && fds[1].revents != 0)
            return InputWait::Stopped;
        if (fds[0].revents != 0)
            return InputWait::Ready;
    }
}

}

ErrorOr<void> write_all_before(Fd const& fd, std::string_view data, Deadline deadline)
{
    // On a blocking descriptor a write larger than the free space could sit in the call past the
    // deadline instead of coming back with EAGAIN.
    TRY(sys::add_status_flags(fd.get(), O_NONBLOCK));
    while (!data.empty()) {
        auto written = sys::write(fd.get(), data);
        if (written) {
            data.remove_prefix(*written);
            continue;
        }
        if (written.error().code() != EAGAIN)
            return std::unexpected(written.error());
        if (!TRY(wait_until_ready(fd.get(), POLLOUT, deadline)))
            return std::unexpected(Error::from_syscall("write", ETIMEDOUT));
    }
    return {};
}

ErrorOr<LineRead> LineReader::read_line(std::optional<Deadline> deadline)
{
    size_t scanned = 0;
    for (;;) {
        auto newline = m_pending.find('\n', scanned);
        // With a cap of 10, a line feed at index 10 ends an allowed line of 10 bytes; one at index
        // 11 is too late.
        if (newline != std::string::npos && newline > m_max_line)
            return LineRead { LineRead::Kind::TooLong, {} };
        if (newline != std::string::npos) {
            LineRead result { LineRead::Kind::Line, m_pending.substr(0, newline + 1) };
            m_pending.erase(0, newline + 1);
            return result;
        }
        // The bytes so far hold no line feed, so the next search starts behind them and a long
        // line is not scanned again from its start.
        scanned = m_pending.size();
        if (scanned > m_max_line)
            return LineRead { LineRead::Kind::TooLong, {} };
        if (m_at_end) {
            if (m_pending.empty())
                return LineRead { LineRead::Kind::EndOfInput, {} };
            return LineRead { LineRead::Kind::Line, std::exchange(m_pending, {}) };
        }
        // Reached when no complete line is buffered, so lines already read are still handed out
        // after a stop or a passed deadline. With neither given, the read itself blocks.
        if (deadline || m_stop) {
            switch (TRY(wait_for_input(m_fd.get(), m_stop ? m_stop.get() : -1, deadline))) {
            case InputWait::Ready:
                break;
            case InputWait::TimedOut:
                return LineRead { LineRead::Kind::TimedOut, {} };
            case InputWait::Stopped:
                return LineRead { LineRead::Kind::Stopped, {} };
            }
        }

        std::array<char, kBufferSize> buffer;
        auto count = sys::read(m_fd.get(), buffer);
        if (!count) {
            // A non-blocking descriptor that poll woke for nothing.
            if (count.error().code() == EAGAIN && (deadline || m_stop))
                continue;
            return std::unexpected(count.error());
        }
        if (*count == 0)
            m_at_end = true;
        else
            m_pending.append(buffer.data(), *count);
    }
}

}
