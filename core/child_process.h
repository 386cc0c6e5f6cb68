// ChildProcess: the owner of one started program.
//
// Programs are started with posix_spawn. Piped streams use O_CLOEXEC pipes
// whose child-side ends are closed in the parent right after the start, so
// no other child inherits them and end-of-file arrives when the child (and
// everything it started) is gone. Each child leads a process group of its
// own, and `kill` signals that whole group, so a grandchild that holds a
// pipe open cannot keep a reader waiting. A pid is never signalled once it
// has been reaped. The child starts with the broken-pipe signal at its
// default and no signals blocked, whatever this process has set up.
//
// Starting a child makes sure this process ignores SIGPIPE
// (`ensure_sigpipe_ignored`), so a write to a child whose input has closed
// fails with EPIPE instead of ending the program.
//
// A ChildProcess is used by one thread at a time. One that goes away without
// having been reaped is killed (with its group) and reaped.
#pragma once

#include "core/error.h"
#include "core/fd.h"
#include "core/sys.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace core {

// Idempotent and thread-safe; the first call sets SIGPIPE to "ignore".
void ensure_sigpipe_ignored();

enum class Stdio {
    Piped,     // a pipe whose parent end `take_stdin()` etc. hand out
    Inherited, // the parent's own stream
    Discarded, // /dev/null
};

struct SpawnOptions {
    std::string program;
    std::vector<std::string> arguments; // after argv[0], which is `program`
    sys::SearchPath search_path { sys::SearchPath::No };
    Stdio stdin_mode { Stdio::Piped };
    Stdio stdout_mode { Stdio::Piped };
    Stdio stderr_mode { Stdio::Inherited };
    // The child's working directory; a relative `program` is found from it.
    std::optional<std::string> working_directory;
};

class ExitStatus {
public:
    explicit ExitStatus(int raw_status)
        : m_raw(raw_status)
    {
    }

    std::optional<int> code() const;   // set when the child exited
    std::optional<int> signal() const; // set when a signal ended it
    bool success() const { return code() == 0; }
    int raw() const { return m_raw; }
    // "exit status: 3" or "signal: 9".
    std::string text() const;

private:
    int m_raw;
};

class ChildProcess {
public:
    // The error of a failed start names posix_spawn (or posix_spawnp) and
    // the program, and keeps the errno.
    static ErrorOr<ChildProcess> spawn(SpawnOptions const& options);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;
    ~ChildProcess();

    pid_t pid() const { return m_pid; }

    // The parent's end of a piped stream; empty when the stream is not piped
    // or was taken before.
    Fd take_stdin() { return std::move(m_stdin); }
    Fd take_stdout() { return std::move(m_stdout); }
    Fd take_stderr() { return std::move(m_stderr); }

    // Whether the child has ended, without reaping it: its pid (and so its
    // process group) stays reserved until `wait`.
    ErrorOr<bool> has_exited();

    // Reaps the child if it has ended; none while it runs.
    ErrorOr<std::optional<ExitStatus>> try_wait();

    // Blocks until the child ends and reaps it. After a reap it answers the
    // status it found then.
    ErrorOr<ExitStatus> wait();

    // SIGKILL to the child's process group and to the child itself. Does
    // nothing once the child has been reaped; a group or child already gone
    // is no failure.
    ErrorOr<void> kill();

    // `kill`, then `wait`: ends the child and whatever is left of its group,
    // also when the child itself has already exited. When the kill fails it
    // does not wait.
    ErrorOr<ExitStatus> kill_and_wait();

    std::optional<ExitStatus> exit_status() const { return m_status; }

private:
    ChildProcess(pid_t pid, Fd stdin_fd, Fd stdout_fd, Fd stderr_fd);
    void release_process();

    pid_t m_pid { -1 };
    std::optional<ExitStatus> m_status; // set once reaped
    Fd m_stdin;
    Fd m_stdout;
    Fd m_stderr;
};

}
