/*
 * Opens loopback TCP sockets through the sys wrappers and hands them out as streams and listeners
 * that own their descriptor. An outgoing connection starts on a non-blocking socket so that poll
 * can bound the wait, then goes back to blocking mode, where the socket's own time-outs bound
 * later reads and writes. When a step fails, TRY returns early and the local Fd takes the
 * half-made socket with it.
 */
#include "core/tcp.h"

#include "core/sys.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>

namespace core {

namespace {

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The kernel reads a zero timeval as no time-out at all, so anything below 1 ms becomes 1 ms. 1500
// ms gives 1 s and 500000 us.
timeval to_timeval(std::chrono::milliseconds timeout)
{
    auto const count = timeout.count() < 1 ? 1 : timeout.count();
    return timeval { .tv_sec = count / 1000, .tv_usec = static_cast<suseconds_t>((count % 1000) * 1000) };
}

// poll waits forever on a negative time-out, so a spent wait becomes 0. The cap only splits a very
// long wait, because the callers loop and measure again.
int poll_timeout(std::chrono::milliseconds wait)
{
    if (wait.count() <= 0)
        return 0;
    return wait.count() > INT32_MAX ? INT32_MAX : static_cast<int>(wait.count());
}

}

ErrorOr<TcpStream> TcpStream::connect_loopback(uint16_t port, std::chrono::milliseconds timeout)
{
    Fd fd = TRY(sys::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (auto connected = sys::connect(fd.get(), loopback(port)); !connected) {
        if (connected.error().code() != EINPROGRESS)
            return std::unexpected(connected.error());
        pollfd entry { .fd = fd.get(), .events = POLLOUT, .revents = 0 };
        auto const deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::unexpected(Error::from_syscall("connect", ETIMEDOUT));
            if (TRY(sys::poll({ &entry, 1 }, poll_timeout(left))) > 0)
                break;
        }
        // POLLOUT also reports a connect that failed, so the pending socket error decides which it
        // was.
        if (int pending = TRY(sys::socket_error(fd.get())); pending != 0)
            return std::unexpected(Error::from_syscall("connect", pending));
    }
    // Left non-blocking, an idle read would fail with EAGAIN at once, and is_timeout would take
    // that for a time-out.
    int const flags = TRY(sys::fcntl(fd.get(), F_GETFL));
    TRY(sys::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK));
    int const on = 1;
    TRY(sys::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on));
    return TcpStream(std::move(fd));
}

ErrorOr<void> TcpStream::set_read_timeout(std::chrono::milliseconds timeout)
{
    auto const value = to_timeval(timeout);
    return sys::setsockopt(m_fd.get(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

ErrorOr<void> TcpStream::set_write_timeout(std::chrono::milliseconds timeout)
{
    auto const value = to_timeval(timeout);
    return sys::setsockopt(m_fd.get(), SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

ErrorOr<size_t> TcpStream::read(std::span<char> buffer)
{
    return sys::recv(m_fd.get(), buffer, 0);
}

ErrorOr<bool> TcpStream::wait_readable(std::chrono::milliseconds wait)
{
    pollfd entry { .fd = m_fd.get(), .events = POLLIN, .revents = 0 };
    auto const deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Polling before testing what is left means a zero or negative wait still checks the
        // socket once.
        if (TRY(sys::poll({ &entry, 1 }, poll_timeout(left))) > 0)
            return true;
        if (left.count() <= 0)
            return false;
    }
}

ErrorOr<void> TcpStream::write_all(std::string_view data)
{
    // send may take only part of the data. The write time-out applies to each send, so the whole
    // loop can last longer. MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a
    // SIGPIPE.
    while (!data.empty()) {
        size_t const written = TRY(sys::send(m_fd.get(), data, MSG_NOSIGNAL));
        data.remove_prefix(written);
    }
    return {};
}

ErrorOr<TcpListener> TcpListener::bind_loopback(uint16_t port)
{
    Fd fd = TRY(sys::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int const on = 1;
    TRY(sys::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on));
    TRY(sys::bind(fd.get(), loopback(port)));
    TRY(sys::listen(fd.get(), 128));
    // With port 0 the system picks the port, so the real one is read back.
    auto const bound = TRY(sys::getsockname(fd.get()));
    return TcpListener(std::move(fd), ntohs(bound.sin_port));
}

ErrorOr<TcpStream> TcpListener::accept()
{
    // An accepted socket does not inherit close-on-exec from the listener, so it is asked for
    // again.
    Fd accepted = TRY(sys::accept4(m_fd.get(), SOCK_CLOEXEC));
    int const on = 1;
    TRY(sys::setsockopt(accepted.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on));
    return TcpStream(std::move(accepted));
}

bool is_timeout(Error const& error)
{
    return error.code() == EAGAIN || error.code() == EWOULDBLOCK || error.code() == ETIMEDOUT;
}

}
