// The activation endpoint of a directory: the Unix-domain stream socket
// "zorvane-instance.sock" in it, owned by the process holding the
// directory's instance lock.
//
// A request is one connection that carries exactly `kActivationMessage`
// and then ends. The listener answers only a peer of its own user
// (SO_PEERCRED) that sends the fixed message within a second; anything
// else is dropped unanswered and the listener goes on. The socket file is
// made with mode 0600. Because only the lock holder opens the endpoint, a
// socket file it finds at the name is a crashed instance's and is replaced;
// a file of another kind there is left alone and the endpoint is not
// opened. The listener removes the socket file when it goes away (if the
// name still holds its socket). Every descriptor is close-on-exec.
//
// `request_activation_at` is the other side: it connects (waiting up to
// `patience` for a holder that has the lock but not yet its endpoint),
// refuses an endpoint of another user, and sends the message.
#pragma once

#include "core/fd.h"
#include "core/sys.h"
#include "core/thread.h"
#include "platform/linux/unix_socket_path.h"
#include "platform/single_instance.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {

inline constexpr char const* kActivationSocketName = "zorvane-instance.sock";
inline constexpr std::string_view kActivationMessage = "zorvane:show-main-window\n";
inline constexpr auto kActivationReadLimit = std::chrono::seconds(1);
inline constexpr auto kActivationPatience = std::chrono::seconds(2);
inline constexpr char const* kActivationThreadName = "zorvane-activation";

class UnixActivationListener final : public ActivationListener {
public:
    // The caller holds the directory's instance lock. A failure to open the
    // endpoint is kept and answered by `serve`.
    static std::unique_ptr<UnixActivationListener> open(std::filesystem::path const& directory);
    ~UnixActivationListener() override;

    UnixActivationListener(UnixActivationListener const&) = delete;
    UnixActivationListener& operator=(UnixActivationListener const&) = delete;

    ErrorOr<void> serve(std::function<void()> on_activation) override;

    // The socket file's path as the other calls take it.
    std::string const& path_for_testing() const { return m_path.path; }

private:
    struct Endpoint {
        core::Fd socket;
        dev_t device { 0 };
        ino_t inode { 0 };
    };

    UnixActivationListener(UnixSocketPath path, ErrorOr<Endpoint> endpoint);
    static ErrorOr<Endpoint> bind_endpoint(UnixSocketPath const& path);

    void serve_until_stopped();
    bool accept_request(int connection) const;
    void remove_socket_file();

    UnixSocketPath m_path;
    ErrorOr<Endpoint> m_endpoint;
    std::optional<core::sys::Pipe> m_wake;
    std::function<void()> m_on_activation;
    core::Thread m_thread;
};

ErrorOr<void> request_activation_at(std::filesystem::path const& directory, std::chrono::milliseconds patience = kActivationPatience);

}
