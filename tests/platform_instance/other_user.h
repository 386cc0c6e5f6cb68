// Runs a few system calls in a forked child as the user "nobody" (65534),
// for the cases that need a process of another user; only root can make
// one, so the tests skip elsewhere. The child does nothing but system
// calls between fork and _exit. Used by one thread.
#pragma once

#include <csignal>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace instance_test {

inline constexpr uid_t kNobody = 65534;

inline bool can_act_as_another_user()
{
    return ::geteuid() == 0;
}

// The child's exit code, or none when it could not be started or did not
// exit by itself. `body` answers the child's exit code.
class ChildAsNobody {
public:
    explicit ChildAsNobody(std::function<int()> const& body)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(100);
            ::_exit(body());
        }
    }
    ChildAsNobody(ChildAsNobody const&) = delete;
    ChildAsNobody& operator=(ChildAsNobody const&) = delete;
    ~ChildAsNobody()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            (void)wait();
        }
    }

    std::optional<int> wait()
    {
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return std::nullopt;
        m_reaped = true;
        if (!WIFEXITED(status))
            return std::nullopt;
        return WEXITSTATUS(status);
    }

private:
    pid_t m_pid { -1 };
    bool m_reaped { false };
};

}
