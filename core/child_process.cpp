#include "core/child_process.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <mutex>
#include <unistd.h>

extern char** environ;

namespace core {

void ensure_sigpipe_ignored()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        // Cannot fail for SIGPIPE with a valid handler.
        (void)sys::sigaction(SIGPIPE, action);
    });
}

std::optional<int> ExitStatus::code() const
{
    if (WIFEXITED(m_raw))
        return WEXITSTATUS(m_raw);
    return std::nullopt;
}

std::optional<int> ExitStatus::signal() const
{
    if (WIFSIGNALED(m_raw))
        return WTERMSIG(m_raw);
    return std::nullopt;
}

std::string ExitStatus::text() const
{
    if (auto exit_code = code())
        return fmt::format("exit status: {}", *exit_code);
    if (auto number = signal())
        return fmt::format("signal: {}", *number);
    return fmt::format("wait status: {}", m_raw);
}

namespace {

// A posix_spawn helper object, destroyed only if it was initialised.
template<typename T, ErrorOr<void> (*initialise)(T&), void (*destroy)(T&)>
class SpawnObject {
public:
    SpawnObject() = default;
    SpawnObject(SpawnObject const&) = delete;
    SpawnObject& operator=(SpawnObject const&) = delete;
    ~SpawnObject()
    {
        if (m_initialised)
            destroy(value);
    }
    ErrorOr<void> init()
    {
        TRY(initialise(value));
        m_initialised = true;
        return {};
    }
    T value {};

private:
    bool m_initialised { false };
};

using FileActions = SpawnObject<posix_spawn_file_actions_t, sys::posix_spawn_file_actions_init, sys::posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, sys::posix_spawnattr_init, sys::posix_spawnattr_destroy>;

// Sets up one of the child's standard streams; for a piped one, returns the
// parent's end and keeps the child's end in `child_end` until the start.
ErrorOr<Fd> prepare_stream(FileActions& actions, int target, Stdio mode, Fd& child_end)
{
    switch (mode) {
    case Stdio::Inherited:
        return Fd();
    case Stdio::Discarded:
        TRY(sys::posix_spawn_file_actions_addopen(actions.value, target, "/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0));
        return Fd();
    case Stdio::Piped:
        break;
    }
    auto pipe = TRY(sys::pipe2(O_CLOEXEC));
    bool child_reads = target == STDIN_FILENO;
    child_end = std::move(child_reads ? pipe.read_end : pipe.write_end);
    // dup2 onto 0, 1 or 2 clears O_CLOEXEC for the child's copy only.
    TRY(sys::posix_spawn_file_actions_adddup2(actions.value, child_end.get(), target));
    return std::move(child_reads ? pipe.write_end : pipe.read_end);
}

}

ErrorOr<ChildProcess> ChildProcess::spawn(SpawnOptions const& options)
{
    ensure_sigpipe_ignored();

    FileActions actions;
    TRY(actions.init());
    // The child ends live only until posix_spawn has returned.
    Fd child_stdin, child_stdout, child_stderr;
    Fd parent_stdin = TRY(prepare_stream(actions, STDIN_FILENO, options.stdin_mode, child_stdin));
    Fd parent_stdout = TRY(prepare_stream(actions, STDOUT_FILENO, options.stdout_mode, child_stdout));
    Fd parent_stderr = TRY(prepare_stream(actions, STDERR_FILENO, options.stderr_mode, child_stderr));
    if (options.working_directory)
        TRY(sys::posix_spawn_file_actions_addchdir_np(actions.value, options.working_directory->c_str()));

    SpawnAttributes attributes;
    TRY(attributes.init());
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    TRY(sys::posix_spawnattr_setflags(attributes.value, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    TRY(sys::posix_spawnattr_setpgroup(attributes.value, 0));
    TRY(sys::posix_spawnattr_setsigdefault(attributes.value, default_signals));
    TRY(sys::posix_spawnattr_setsigmask(attributes.value, no_signals));

    std::vector<char*> argv;
    argv.reserve(options.arguments.size() + 2);
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (auto const& argument : options.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = TRY(sys::posix_spawn(options.search_path, options.program, actions.value, attributes.value, argv.data(), environ));
    return ChildProcess(pid, std::move(parent_stdin), std::move(parent_stdout), std::move(parent_stderr));
}

ChildProcess::ChildProcess(pid_t pid, Fd stdin_fd, Fd stdout_fd, Fd stderr_fd)
    : m_pid(pid)
    , m_stdin(std::move(stdin_fd))
    , m_stdout(std::move(stdout_fd))
    , m_stderr(std::move(stderr_fd))
{
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_status(std::exchange(other.m_status, std::nullopt))
    , m_stdin(std::move(other.m_stdin))
    , m_stdout(std::move(other.m_stdout))
    , m_stderr(std::move(other.m_stderr))
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        release_process();
        m_pid = std::exchange(other.m_pid, -1);
        m_status = std::exchange(other.m_status, std::nullopt);
        m_stdin = std::move(other.m_stdin);
        m_stdout = std::move(other.m_stdout);
        m_stderr = std::move(other.m_stderr);
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    release_process();
}

void ChildProcess::release_process()
{
    // Our ends first, so a child blocked on them is not what keeps the
    // wait below from ending.
    m_stdin.reset();
    m_stdout.reset();
    m_stderr.reset();
    if (m_pid > 0 && !m_status)
        (void)kill_and_wait();
    m_pid = -1;
    m_status.reset();
}

namespace {

// A moved-from owner has no pid; waiting on -1 would reap any child at all.
std::unexpected<Error> no_child(char const* call)
{
    return std::unexpected(Error::from_syscall(call, ECHILD));
}

}

ErrorOr<bool> ChildProcess::has_exited()
{
    if (m_status)
        return true;
    if (m_pid <= 0)
        return no_child("waitid");
    pid_t changed = TRY(sys::waitid(m_pid, WEXITED | WNOHANG | WNOWAIT));
    return changed != 0;
}

ErrorOr<std::optional<ExitStatus>> ChildProcess::try_wait()
{
    if (m_status)
        return m_status;
    if (m_pid <= 0)
        return no_child("waitpid");
    auto result = TRY(sys::waitpid(m_pid, WNOHANG));
    if (result.pid == 0)
        return std::optional<ExitStatus>();
    m_status = ExitStatus(result.status);
    return m_status;
}

ErrorOr<ExitStatus> ChildProcess::wait()
{
    if (m_status)
        return *m_status;
    if (m_pid <= 0)
        return no_child("waitpid");
    auto result = TRY(sys::waitpid(m_pid, 0));
    m_status = ExitStatus(result.status);
    return *m_status;
}

ErrorOr<void> ChildProcess::kill()
{
    if (m_status || m_pid <= 0)
        return {};
    // The child is not reaped, so its pid, which is also its group's id,
    // cannot have been given to anyone else.
    auto group = sys::killpg(m_pid, SIGKILL);
    if (!group && group.error().code() != ESRCH)
        return group;
    // Also the child itself, in case it moved to another group.
    auto child = sys::kill(m_pid, SIGKILL);
    if (!child && child.error().code() != ESRCH)
        return child;
    return {};
}

ErrorOr<ExitStatus> ChildProcess::kill_and_wait()
{
    // A child that could not be signalled might never end; do not wait.
    TRY(kill());
    return wait();
}

}
