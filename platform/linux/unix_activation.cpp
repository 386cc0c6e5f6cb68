/*
 * Lets a second process ask the running one to come forward, over a Unix socket in a shared
 * directory. The listener binds the socket in open(), and serve() starts a thread that accepts
 * connections one at a time and runs the callback for each valid request. A request is valid if
 * the peer has the same user id and sends exactly kActivationMessage and then ends the stream.
 * request_activation_at() is the sending side. A pipe wakes the thread when the listener is
 * destroyed.
 */
#include "platform/linux/unix_activation.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBacklog = 8;
constexpr auto kConnectRetryPause = std::chrono::milliseconds(25);
// The thread does not watch the wake pipe during this pause, so the destructor's join can take
// that much longer.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(100);

// Rounds up, so that 0.4 ms left gives a wait of 1 ms and not a poll that returns at once; a
// deadline already past gives 0.
int milliseconds_until(Clock::time_point deadline)
{
    auto const left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

ErrorOr<void> set_send_timeout(int fd, std::chrono::milliseconds timeout)
{
    // 1500 ms become 1 second and 500000 microseconds, as tv_usec must stay below a million.
    timeval value {};
    value.tv_sec = time_t(timeout.count() / 1000);
    value.tv_usec = suseconds_t((timeout.count() % 1000) * 1000);
    return core::sys::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

ErrorOr<core::Fd> stream_socket()
{
    return core::sys::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

}

// Always returns a listener. A failure is stored in place of the endpoint and comes out when
// serve() is called. The caller must already hold the instance lock, because a socket file found
// in the directory is removed.
std::unique_ptr<UnixActivationListener> UnixActivationListener::open(std::filesystem::path const& directory)
{
    auto path = UnixSocketPath::in(directory, kActivationSocketName);
    if (!path)
        return std::unique_ptr<UnixActivationListener>(new UnixActivationListener({}, std::unexpected(path.error())));
    auto endpoint = bind_endpoint(*path);
    return std::unique_ptr<UnixActivationListener>(new UnixActivationListener(std::move(*path), std::move(endpoint)));
}

UnixActivationListener::UnixActivationListener(UnixSocketPath path, ErrorOr<Endpoint> endpoint)
    : m_path(std::move(path))
    , m_endpoint(std::move(endpoint))
{
}

UnixActivationListener::~UnixActivationListener()
{
    // The byte is never read, so the pipe stays readable and stops the thread whether it is
    // waiting for a connection or reading a request. The join must come before the members the
    // thread uses are destroyed.
    if (m_thread.joinable()) {
        (void)core::sys::write(m_wake->write_end.get(), "x");
        (void)m_thread.join();
    }
    remove_socket_file();
}

ErrorOr<UnixActivationListener::Endpoint> UnixActivationListener::bind_endpoint(UnixSocketPath const& path)
{
    // lstat does not follow links, so a symbolic link at this path counts as something in the way
    // and is left alone.
    if (auto existing = core::sys::lstat(path.path)) {
        if (!S_ISSOCK(existing->st_mode))
            return std::unexpected(Error::message(fmt::format("{} is in the way: it is not a socket", path.path)));
        // Nobody serves it: its owner held the lock we hold now.
        TRY(core::sys::unlink(path.path));
    } else if (existing.error().code() != ENOENT) {
        return std::unexpected(existing.error());
    }

    auto socket = TRY(stream_socket());
    TRY(core::sys::bind(socket.get(), path.address, path.length));
    // The peer check refuses other users in the moment before this.
    TRY(core::sys::chmod(path.path, 0600));
    TRY(core::sys::listen(socket.get(), kBacklog));
    // Device and inode identify the file just created, so that remove_socket_file() can tell it
    // from a later one of the same name.
    auto const bound = TRY(core::sys::lstat(path.path));
    return Endpoint { .socket = std::move(socket), .device = bound.st_dev, .inode = bound.st_ino };
}

void UnixActivationListener::remove_socket_file()
{
    if (!m_endpoint)
        return;
    // A later holder may have replaced a file someone removed; leave its.
    auto const current = core::sys::lstat(m_path.path);
    if (current && current->st_dev == m_endpoint->device && current->st_ino == m_endpoint->inode)
        (void)core::sys::unlink(m_path.path);
}

ErrorOr<void> UnixActivationListener::serve(std::function<void()> on_activation)
{
    if (!m_endpoint)
        return std::unexpected(m_endpoint.error());
    if (m_thread.joinable())
        return std::unexpected(Error::message("the activation endpoint is served already"));
    // Made before the thread starts, since both the thread and the destructor's wake-up use it.
    m_wake = TRY(core::sys::pipe2(O_CLOEXEC | O_NONBLOCK));
    m_on_activation = std::move(on_activation);
    // If the thread cannot be started, m_thread stays unjoinable: the destructor skips the wake-up
    // and serve() may be tried again.
    m_thread = TRY(core::start_named_thread(kActivationThreadName, [this] { serve_until_stopped(); }));
    return {};
}

void UnixActivationListener::serve_until_stopped()
{
    for (;;) {
        std::array<pollfd, 2> fds { {
            { .fd = m_endpoint->socket.get(), .events = POLLIN, .revents = 0 },
            { .fd = m_wake->read_end.get(), .events = POLLIN, .revents = 0 },
        } };
        // Waits without a limit; only a connection, the wake pipe or an error ends it.
        auto ready = core::sys::poll(fds, -1);
        if (!ready)
            return;
        // Checked before the connection, so a stop wins over a request that arrives at the same
        // moment.
        if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLNVAL)) != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        auto connection = core::sys::accept4(m_endpoint->socket.get(), SOCK_CLOEXEC);
        if (!connection) {
            // Out of descriptors, say: the connection stays queued, so
            // trying again at once would only spin.
            std::this_thread::sleep_for(kAcceptRetryPause);
            continue;
        }
        // The callback runs on this thread, and the next connection waits until it returns. A
        // silent client holds the thread for about kActivationReadLimit at most.
        if (accept_request(connection->get()) && m_on_activation)
            m_on_activation();
    }
}

bool UnixActivationListener::accept_request(int connection) const
{
    auto const peer = core::sys::peer_credentials(connection);
    if (!peer || peer->uid != ::geteuid())
        return false;

    // The whole request up to its end: one byte more than the message is
    // enough to tell it is something else.
    std::array<char, kActivationMessage.size() + 1> received {};
    // Bytes received so far, and the offset for the next read, since the message may arrive in
    // pieces.
    std::size_t length = 0;
    // One deadline covers the whole request, so a client sending single bytes cannot extend it.
    auto const deadline = Clock::now() + kActivationReadLimit;
    for (;;) {
        std::array<pollfd, 2> fds { {
            { .fd = connection, .events = POLLIN, .revents = 0 },
            { .fd = m_wake->read_end.get(), .events = POLLIN, .revents = 0 },
        } };
        int const wait = milliseconds_until(deadline);
        if (wait == 0)
            return false;
        auto ready = core::sys::poll(fds, wait);
        if (!ready || fds[1].revents != 0)
            return false;
        if (fds[0].revents == 0)
            continue;
        auto read = core::sys::recv(connection, std::span(received).subspan(length), MSG_DONTWAIT);
        if (!read) {
            // Nothing to read after all; poll again with the time that is left.
            if (read.error().code() == EAGAIN)
                continue;
            return false;
        }
        // The peer has ended its side, so the request is complete and can be compared.
        if (*read == 0)
            break;
        length += *read;
        // The buffer is one byte larger than the message, so a full buffer is already too long.
        if (length == received.size())
            return false;
    }
    return std::string_view(received.data(), length) == kActivationMessage;
}

// Success means the message was handed to the socket; no answer is awaited, so it does not tell
// whether the holder acted on it.
ErrorOr<void> request_activation_at(std::filesystem::path const& directory, std::chrono::milliseconds patience)
{
    auto const path = TRY(UnixSocketPath::in(directory, kActivationSocketName));
    auto const deadline = Clock::now() + patience;
    core::Fd socket;
    for (;;) {
        // Each attempt uses a new socket; the assignment replaces the one whose connect failed.
        socket = TRY(stream_socket());
        // Also bounds a connect that waits for room in a full backlog.
        TRY(set_send_timeout(socket.get(), patience));
        auto connected = core::sys::connect(socket.get(), path.address, path.length);
        if (connected)
            break;
        // ENOENT means there is no socket file yet, ECONNREFUSED that nobody is listening on it,
        // as between the holder's bind and listen. Both are retried until the deadline; other
        // errors return at once.
        int const code = connected.error().code();
        // No endpoint yet: its holder may have the lock but not the socket.
        if ((code != ENOENT && code != ECONNREFUSED) || Clock::now() >= deadline)
            return std::unexpected(connected.error());
        std::this_thread::sleep_for(kConnectRetryPause);
    }
    // The sender checks the user too, before it writes to the endpoint.
    auto const peer = TRY(core::sys::peer_credentials(socket.get()));
    if (peer.uid != ::geteuid())
        return std::unexpected(Error::message(fmt::format("the activation endpoint {} belongs to another user (uid {})", path.path, peer.uid)));
    // Without MSG_NOSIGNAL, a holder that has closed the connection would raise SIGPIPE, which by
    // default ends this process.
    auto const sent = TRY(core::sys::send(socket.get(), kActivationMessage, MSG_NOSIGNAL));
    if (sent != kActivationMessage.size())
        return std::unexpected(Error::message("the activation request went out incomplete"));
    return {};
}

}
