// TCP on the IPv4 loopback interface: a connected stream with read and
// write time-outs, and a listener.
//
// Every socket is close-on-exec, so a started child never inherits one.
// A read or write that runs into its time-out fails with EAGAIN (the
// system's own words, "Resource temporarily unavailable"), which
// `is_timeout` recognises; a connect that runs out of time fails with
// ETIMEDOUT. A stream or listener is used by one thread at a time.
#pragma once

#include "core/error.h"
#include "core/fd.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

namespace core {

// The IPv4 loopback address in dotted-decimal form.
inline constexpr std::string_view kLoopbackAddress = "127.0.0.1";

class TcpStream {
public:
    // Connects to the loopback address and `port`. A refused connection
    // fails at once; one that is neither accepted nor refused in `timeout`
    // fails with ETIMEDOUT. Nagle's algorithm is off: every write is one
    // whole message that should leave at once.
    static ErrorOr<TcpStream> connect_loopback(uint16_t port, std::chrono::milliseconds timeout);

    explicit TcpStream(Fd fd)
        : m_fd(std::move(fd))
    {
    }

    // SO_RCVTIMEO and SO_SNDTIMEO: how long one read waits for data and one
    // write for room.
    ErrorOr<void> set_read_timeout(std::chrono::milliseconds timeout);
    ErrorOr<void> set_write_timeout(std::chrono::milliseconds timeout);

    // Up to `buffer.size()` bytes, 0 at the end of the stream.
    ErrorOr<size_t> read(std::span<char> buffer);
    // Waits at most `wait` for data (or the end of the stream) to be there.
    ErrorOr<bool> wait_readable(std::chrono::milliseconds wait);
    // The whole text, or the first failure; after a failure an unknown
    // part of the text may have gone out.
    ErrorOr<void> write_all(std::string_view data);

    int fd() const { return m_fd.get(); }

private:
    Fd m_fd;
};

class TcpListener {
public:
    // Binds the loopback address and `port` (0: a free port the system
    // picks) with SO_REUSEADDR, as servers do, and listens.
    static ErrorOr<TcpListener> bind_loopback(uint16_t port);

    uint16_t port() const { return m_port; }
    ErrorOr<TcpStream> accept();
    int fd() const { return m_fd.get(); }

private:
    TcpListener(Fd fd, uint16_t port)
        : m_fd(std::move(fd))
        , m_port(port)
    {
    }

    Fd m_fd;
    uint16_t m_port { 0 };
};

// A read or write that ran into its time-out (EAGAIN, EWOULDBLOCK,
// ETIMEDOUT).
bool is_timeout(Error const& error);

}
