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

}

ErrorOr<void> write_all_before(Fd const& fd, std::string_view data, Deadline deadline)
{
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
        if (newline != std::string::npos && newline > m_max_line)
            return LineRead { LineRead::Kind::TooLong, {} };
        if (newline != std::string::npos) {
            LineRead result { LineRead::Kind::Line, m_pending.substr(0, newline + 1) };
            m_pending.erase(0, newline + 1);
            return result;
        }
        scanned = m_pending.size();
        if (scanned > m_max_line)
            return LineRead { LineRead::Kind::TooLong, {} };
        if (m_at_end) {
            if (m_pending.empty())
                return LineRead { LineRead::Kind::EndOfInput, {} };
            return LineRead { LineRead::Kind::Line, std::exchange(m_pending, {}) };
        }
        if (deadline && !TRY(wait_until_ready(m_fd.get(), POLLIN, *deadline)))
            return LineRead { LineRead::Kind::TimedOut, {} };

        std::array<char, kBufferSize> buffer;
        auto count = sys::read(m_fd.get(), buffer);
        if (!count) {
            // A non-blocking descriptor that poll woke for nothing.
            if (count.error().code() == EAGAIN && deadline)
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
