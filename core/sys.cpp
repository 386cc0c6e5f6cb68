/*
 * Wraps system and C library calls so that a failure comes back as an Error value made from the
 * call's name and error number. Calls that set errno report through `failure`; the spawn and
 * pthread families, which return their code, go through `from_return_code`. New descriptors are
 * handed out wrapped in an Fd, while functions that take a plain int work on a descriptor the
 * caller already holds. Loops around calls such as read, accept4 and waitpid repeat one that a
 * signal interrupted, so callers do not see EINTR from those.
 */
#include "core/sys.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#elif defined(__APPLE__)
#include <malloc/malloc.h>
#endif
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

namespace core::sys {

namespace {

// Reads errno, so nothing that may change it can run between the failed call and this one.
std::unexpected<Error> failure(char const* call)
{
    return std::unexpected(Error::from_syscall(call, errno));
}

// For the calls that return their error number instead of setting errno.
ErrorOr<void> from_return_code(char const* call, int code)
{
    if (code != 0)
        return std::unexpected(Error::from_syscall(call, code));
    return {};
}

}

// Rebuilds an errno error from its code alone, which leaves out the call name it was made with;
// any other error keeps its own text.
std::string os_error_text(Error const& error)
{
    if (error.is_errno())
        return Error::from_errno(error.code()).text();
    return error.text();
}

// --- Descriptors and pipes -------------------------------------------------

ErrorOr<Pipe> pipe2(int flags)
{
    int fds[2];
    if (::pipe2(fds, flags) < 0)
        return failure("pipe2");
    // The kernel puts the read end in fds[0] and the write end in fds[1].
    return Pipe { Fd(fds[0]), Fd(fds[1]) };
}

ErrorOr<void> close(int fd)
{
    // Linux releases the descriptor even when close reports EINTR, so the
    // call is never repeated.
    if (::close(fd) < 0)
        return failure("close");
    return {};
}

// A count of 0 means end of file or an empty buffer, and a short count is returned as it is. EINTR
// is reported only when nothing was transferred, so repeating the call loses no data.
ErrorOr<size_t> read(int fd, std::span<char> buffer)
{
    for (;;) {
        ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count >= 0)
            return static_cast<size_t>(count);
        if (errno != EINTR)
            return failure("read");
    }
}

// Leaves the descriptor's file position alone, so it does not disturb sequential reads on the same
// descriptor.
ErrorOr<size_t> pread(int fd, std::span<char> buffer, off_t offset)
{
    for (;;) {
        ssize_t count = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (count >= 0)
            return static_cast<size_t>(count);
        if (errno != EINTR)
            return failure("pread");
    }
}

// May take fewer bytes than given; write_all loops until nothing is left.
ErrorOr<size_t> write(int fd, std::string_view data)
{
    for (;;) {
        ssize_t count = ::write(fd, data.data(), data.size());
        if (count >= 0)
            return static_cast<size_t>(count);
        if (errno != EINTR)
            return failure("write");
    }
}

ErrorOr<int> poll(std::span<pollfd> fds, int timeout_ms)
{
    int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready >= 0)
        return ready;
    // An interruption looks like a timeout with 0 ready descriptors, so a caller with a deadline
    // must consult its own clock. Repeating the call here would start the full timeout again.
    if (errno == EINTR)
        return 0;
    return failure("poll");
}

// Fits commands that take an int or no argument; those that take a pointer, such as record locks,
// do not go through here.
ErrorOr<int> fcntl(int fd, int command, int argument)
{
    int result = ::fcntl(fd, command, argument);
    if (result < 0)
        return failure("fcntl");
    return result;
}

// F_SETFL replaces the status flags, so the current ones are read first and kept. When every
// requested flag is already set, the second call is skipped. The flags belong to the open file
// description, so duplicates of the descriptor see the change too.
ErrorOr<void> add_status_flags(int fd, int flags)
{
    int current = TRY(fcntl(fd, F_GETFL));
    if ((current & flags) != flags)
        TRY(fcntl(fd, F_SETFL, current | flags));
    return {};
}

// --- Sockets ---------------------------------------------------------------

ErrorOr<Fd> socket(int domain, int type, int protocol)
{
    int fd = ::socket(domain, type, protocol);
    if (fd < 0)
        return failure("socket");
    return Fd(fd);
}

// Not repeated on EINTR, because the attempt then continues in the background and a second connect
// could answer EALREADY. On a non-blocking socket EINPROGRESS arrives as an error too; once poll
// reports the socket writable, socket_error gives the outcome.
ErrorOr<void> connect(int fd, sockaddr_in const& address)
{
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) < 0)
        return failure("connect");
    return {};
}

ErrorOr<void> bind(int fd, sockaddr_in const& address)
{
    if (::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) < 0)
        return failure("bind");
    return {};
}

// The length of a Unix address varies, so the caller supplies it. For an abstract name, which
// starts with a zero byte, every byte within `length` is part of the name.
ErrorOr<void> connect(int fd, sockaddr_un const& address, socklen_t length)
{
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), length) < 0)
        return failure("connect");
    return {};
}

ErrorOr<void> bind(int fd, sockaddr_un const& address, socklen_t length)
{
    if (::bind(fd, reinterpret_cast<sockaddr const*>(&address), length) < 0)
        return failure("bind");
    return {};
}

ErrorOr<void> listen(int fd, int backlog)
{
    if (::listen(fd, backlog) < 0)
        return failure("listen");
    return {};
}

// On Linux the new descriptor does not inherit the listener's non-blocking or close-on-exec
// setting; `flags` must ask for them with SOCK_NONBLOCK and SOCK_CLOEXEC.
ErrorOr<Fd> accept4(int fd, int flags)
{
    for (;;) {
        int accepted = ::accept4(fd, nullptr, nullptr, flags);
        if (accepted >= 0)
            return Fd(accepted);
        if (errno != EINTR)
            return failure("accept4");
    }
}

ErrorOr<void> setsockopt(int fd, int level, int name, void const* value, socklen_t length)
{
    if (::setsockopt(fd, level, name, value, length) < 0)
        return failure("setsockopt");
    return {};
}

// The value is the socket's pending error number, 0 when there is none; the error branch means
// only that the query itself failed. Reading SO_ERROR also clears it, so the caller must keep the
// result.
ErrorOr<int> socket_error(int fd)
{
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) < 0)
        return failure("getsockopt");
    return pending;
}

// For IPv4 sockets. After a bind to port 0 this is how the port the kernel picked is learned; it
// comes in network byte order.
ErrorOr<sockaddr_in> getsockname(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0)
        return failure("getsockname");
    return address;
}

// The kernel records these ids when the Unix connection is set up, so they describe the peer at
// that moment, and the pid may belong to a process that has since ended.
ErrorOr<ucred> peer_credentials(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) < 0)
        return failure("getsockopt SO_PEERCRED");
    return credentials;
}

// On a stream socket a count of 0 means that the peer finished sending, or that the buffer was
// empty.
ErrorOr<size_t> recv(int fd, std::span<char> buffer, int flags)
{
    for (;;) {
        ssize_t count = ::recv(fd, buffer.data(), buffer.size(), flags);
        if (count >= 0)
            return static_cast<size_t>(count);
        if (errno != EINTR)
            return failure("recv");
    }
}

// The count may be short. Without MSG_NOSIGNAL in `flags`, sending on a stream whose peer is gone
// raises SIGPIPE, which by default ends the process.
ErrorOr<size_t> send(int fd, std::string_view data, int flags)
{
    for (;;) {
        ssize_t count = ::send(fd, data.data(), data.size(), flags);
        if (count >= 0)
            return static_cast<size_t>(count);
        if (errno != EINTR)
            return failure("send");
    }
}

// Acts on the connection, so every duplicate of the descriptor is affected, unlike with close.
ErrorOr<void> shutdown(int fd, int how)
{
    if (::shutdown(fd, how) < 0)
        return failure("shutdown");
    return {};
}

// --- Files and directories -------------------------------------------------

ErrorOr<Fd> open(std::string const& path, int flags, mode_t mode)
{
    // The mode counts only when the flags create a file, and the umask is taken off it. Opening
    // can block, as on a FIFO without its other end, and so can be interrupted.
    for (;;) {
        int fd = ::open(path.c_str(), flags, mode);
        if (fd >= 0)
            return Fd(fd);
        if (errno != EINTR)
            return failure("open");
    }
}

// Covers the file itself; making a new or renamed name durable also takes an fsync of its
// directory.
ErrorOr<void> fsync(int fd)
{
    if (::fsync(fd) < 0)
        return failure("fsync");
    return {};
}

// An existing `to` is replaced atomically, so whoever opens that name gets the old file or the new
// one. Names on different file systems fail with EXDEV.
ErrorOr<void> rename(std::string const& from, std::string const& to)
{
    if (::rename(from.c_str(), to.c_str()) < 0)
        return failure("rename");
    return {};
}

// Fails with EEXIST when `to` exists; the kernel checks and moves in one step. A file system
// without support for the flag answers EINVAL.
ErrorOr<void> rename_noreplace(std::string const& from, std::string const& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) < 0)
        return failure("renameat2");
    return {};
}

ErrorOr<void> pwrite_all(int fd, std::string_view data, off_t offset)
{
    while (!data.empty()) {
        ssize_t count = ::pwrite(fd, data.data(), data.size(), offset);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failure("pwrite");
        }
        // View and offset advance together: of 10 bytes for offset 100, a first count of 4 leaves
        // 6 bytes for offset 104. A later failure leaves the earlier pieces in the file.
        data.remove_prefix(static_cast<size_t>(count));
        offset += count;
    }
    return {};
}

// Growing fills the new part with zeros; the file position does not move, even when the file
// shrinks below it.
ErrorOr<void> ftruncate(int fd, off_t length)
{
    if (::ftruncate(fd, length) < 0)
        return failure("ftruncate");
    return {};
}

// Starts writing the range's dirty pages without waiting for them to finish and without flushing
// metadata, so durability still needs fsync. A length of 0 reaches to the end of the file.
ErrorOr<void> start_writeback(int fd, off_t offset, off_t length)
{
    if (::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE) < 0)
        return failure("sync_file_range");
    return {};
}

ErrorOr<void> unlink(std::string const& path)
{
    if (::unlink(path.c_str()) < 0)
        return failure("unlink");
    return {};
}

ErrorOr<void> mkdir(std::string const& path, mode_t mode)
{
    if (::mkdir(path.c_str(), mode) < 0)
        return failure("mkdir");
    return {};
}

ErrorOr<void> rmdir(std::string const& path)
{
    if (::rmdir(path.c_str()) < 0)
        return failure("rmdir");
    return {};
}

// Follows links and describes the target, where lstat describes the link itself.
ErrorOr<struct stat> stat(std::string const& path)
{
    struct stat result {};
    if (::stat(path.c_str(), &result) < 0)
        return failure("stat");
    return result;
}

ErrorOr<void> access(std::string const& path, int mode)
{
    // AT_EACCESS tests with the effective ids, which a later open uses as well; plain access would
    // test the real ones.
    if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) < 0)
        return failure("faccessat");
    return {};
}

ErrorOr<struct stat> lstat(std::string const& path)
{
    struct stat result {};
    if (::lstat(path.c_str(), &result) < 0)
        return failure("lstat");
    return result;
}

ErrorOr<struct stat> fstat(int fd)
{
    struct stat result {};
    if (::fstat(fd, &result) < 0)
        return failure("fstat");
    return result;
}

ErrorOr<void> chmod(std::string const& path, mode_t mode)
{
    if (::chmod(path.c_str(), mode) < 0)
        return failure("chmod");
    return {};
}

// With LOCK_NB a lock held elsewhere fails with EWOULDBLOCK instead of waiting. The lock belongs
// to the open file description, so duplicates share it.
ErrorOr<void> flock(int fd, int operation)
{
    for (;;) {
        if (::flock(fd, operation) == 0)
            return {};
        if (errno != EINTR)
            return failure("flock");
    }
}

// Taken by value because mkdtemp writes the chosen name over the template in place. The template
// must end in XXXXXX, or the call fails with EINVAL.
ErrorOr<std::string> mkdtemp(std::string path_template)
{
    if (::mkdtemp(path_template.data()) == nullptr)
        return failure("mkdtemp");
    return path_template;
}

// A relative path starts from `directory`, even if that directory has been renamed meanwhile; an
// absolute path ignores it.
ErrorOr<Fd> openat(int directory, std::string const& path, int flags, mode_t mode)
{
    for (;;) {
        int fd = ::openat(directory, path.c_str(), flags, mode);
        if (fd >= 0)
            return Fd(fd);
        if (errno != EINTR)
            return failure("openat");
    }
}

ErrorOr<void> mkdirat(int directory, std::string const& path, mode_t mode)
{
    if (::mkdirat(directory, path.c_str(), mode) < 0)
        return failure("mkdirat");
    return {};
}

// The target is stored as text and need not exist; a relative one is resolved from the directory
// that holds the link.
ErrorOr<void> symlinkat(std::string const& target, int directory, std::string const& path)
{
    if (::symlinkat(target.c_str(), directory, path.c_str()) < 0)
        return failure("symlinkat");
    return {};
}

// With `flags` 0 a directory is refused; AT_REMOVEDIR makes the call act as rmdir.
ErrorOr<void> unlinkat(int directory, std::string const& path, int flags)
{
    if (::unlinkat(directory, path.c_str(), flags) < 0)
        return failure("unlinkat");
    return {};
}

ErrorOr<struct stat> fstatat(int directory, std::string const& path, int flags)
{
    struct stat result {};
    if (::fstatat(directory, path.c_str(), &result, flags) < 0)
        return failure("fstatat");
    return result;
}

// Lists names in the order the kernel gives them, which is not sorted. The stream owns a
// duplicate, so closing it leaves the caller's descriptor open.
ErrorOr<std::vector<std::string>> directory_entries(int directory)
{
    int const copy = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return failure("fcntl");
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
        // The error is built first because close may overwrite errno. A failed fdopendir has not
        // taken the duplicate over, so it is closed here.
        auto error = failure("fdopendir");
        ::close(copy);
        return error;
    }
    // The duplicate shares the offset of `directory`: start from the top.
    ::rewinddir(stream);
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on failure; clearing errno first is what tells
        // the two apart.
        errno = 0;
        dirent* entry = ::readdir(stream);
        if (entry == nullptr)
            break;
        std::string_view const name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    // Saved before closedir can change it. On a read error the names gathered so far are dropped,
    // so a caller does not mistake a partial list for a whole one.
    int const read_errno = errno;
    ::closedir(stream);
    if (read_errno != 0)
        return std::unexpected(Error::from_syscall("readdir", read_errno));
    return names;
}

ErrorOr<std::string> readlink(std::string const& path)
{
    std::string target(256, '\0');
    for (;;) {
        auto const length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            return failure("readlink");
        // readlink cuts a long target without saying so and adds no terminator, so only a count
        // below the buffer size proves the target whole. One of exactly 256 bytes fills the first
        // buffer and is read again with 512.
        if (static_cast<size_t>(length) < target.size()) {
            target.resize(static_cast<size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

ErrorOr<void> fchmod(int fd, mode_t mode)
{
    if (::fchmod(fd, mode) < 0)
        return failure("fchmod");
    return {};
}

// An error can come after part of the data has gone out, and how much is not reported. On a
// non-blocking descriptor that is full, EAGAIN ends the loop as an error.
ErrorOr<void> write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        auto written = TRY(write(fd, data));
        data.remove_prefix(written);
    }
    return {};
}

// --- Processes and signals -------------------------------------------------

pid_t getpid()
{
    return ::getpid();
}

uid_t geteuid()
{
    return ::geteuid();
}

ErrorOr<std::string> gethostname()
{
    char name[256] {};
    // A name that had to be cut may come without a terminator; keeping the last byte of the zeroed
    // array out of reach supplies one.
    if (::gethostname(name, sizeof name - 1) < 0)
        return failure("gethostname");
    return std::string(name);
}

// A pid of 0 reaches the caller's whole process group and -1 nearly every process it may signal,
// so a pid must be checked before it comes here.
ErrorOr<void> kill(pid_t pid, int signal)
{
    if (::kill(pid, signal) < 0)
        return failure("kill");
    return {};
}

ErrorOr<void> killpg(pid_t group, int signal)
{
    if (::killpg(group, signal) < 0)
        return failure("killpg");
    return {};
}

// With WNOHANG a returned pid of 0 means that no child has changed state, and the status then says
// nothing. Collecting an ended child frees its pid for reuse, so it must not be signalled
// afterwards.
ErrorOr<WaitResult> waitpid(pid_t pid, int options)
{
    for (;;) {
        int status = 0;
        pid_t result = ::waitpid(pid, &status, options);
        if (result >= 0)
            return WaitResult { result, status };
        if (errno != EINTR)
            return failure("waitpid");
    }
}

// The options must name at least one of WEXITED, WSTOPPED and WCONTINUED. Adding WNOWAIT leaves
// the child to be collected later, which keeps its pid from being reused.
ErrorOr<pid_t> waitid(pid_t pid, int options)
{
    for (;;) {
        // Zeroed because with WNOHANG the call also succeeds when nothing has changed; a pid of 0
        // then tells the caller so.
        siginfo_t info {};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, options) == 0)
            return info.si_pid;
        if (errno != EINTR)
            return failure("waitid");
    }
}

ErrorOr<void> sigaction(int signal, struct sigaction const& action)
{
    if (::sigaction(signal, &action, nullptr) < 0)
        return failure("sigaction");
    return {};
}

ErrorOr<struct sigaction> current_sigaction(int signal)
{
    struct sigaction action {};
    // A null new action makes this a pure query.
    if (::sigaction(signal, nullptr, &action) < 0)
        return failure("sigaction");
    return action;
}

// --- Spawning --------------------------------------------------------------

ErrorOr<void> posix_spawn_file_actions_init(posix_spawn_file_actions_t& actions)
{
    // After success the object may hold memory, which posix_spawn_file_actions_destroy releases.
    return from_return_code("posix_spawn_file_actions_init", ::posix_spawn_file_actions_init(&actions));
}

void posix_spawn_file_actions_destroy(posix_spawn_file_actions_t& actions)
{
    ::posix_spawn_file_actions_destroy(&actions);
}

// The child carries out the actions in the order they were added, so each dup2 sees the
// descriptors as the earlier ones left them.
ErrorOr<void> posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t& actions, int fd, int target)
{
    return from_return_code("posix_spawn_file_actions_adddup2", ::posix_spawn_file_actions_adddup2(&actions, fd, target));
}

ErrorOr<void> posix_spawn_file_actions_addopen(posix_spawn_file_actions_t& actions, int target, char const* path, int flags, mode_t mode)
{
    // Only records the request; the file is opened in the child, so a missing file shows up as a
    // failure of posix_spawn.
    return from_return_code("posix_spawn_file_actions_addopen", ::posix_spawn_file_actions_addopen(&actions, target, path, flags, mode));
}

ErrorOr<void> posix_spawn_file_actions_addchdir_np(posix_spawn_file_actions_t& actions, char const* directory)
{
    return from_return_code("posix_spawn_file_actions_addchdir_np", ::posix_spawn_file_actions_addchdir_np(&actions, directory));
}

ErrorOr<void> posix_spawnattr_init(posix_spawnattr_t& attributes)
{
    return from_return_code("posix_spawnattr_init", ::posix_spawnattr_init(&attributes));
}

void posix_spawnattr_destroy(posix_spawnattr_t& attributes)
{
    ::posix_spawnattr_destroy(&attributes);
}

// Replaces the whole flag set. The group, default-signal and mask values set below take effect
// only with POSIX_SPAWN_SETPGROUP, POSIX_SPAWN_SETSIGDEF and POSIX_SPAWN_SETSIGMASK respectively.
ErrorOr<void> posix_spawnattr_setflags(posix_spawnattr_t& attributes, short flags)
{
    return from_return_code("posix_spawnattr_setflags", ::posix_spawnattr_setflags(&attributes, flags));
}

// Group 0 puts the child in a new group whose id is its own pid, which killpg can then address.
ErrorOr<void> posix_spawnattr_setpgroup(posix_spawnattr_t& attributes, pid_t group)
{
    return from_return_code("posix_spawnattr_setpgroup", ::posix_spawnattr_setpgroup(&attributes, group));
}

// Signals the parent ignores stay ignored across exec unless they are listed here; caught ones go
// back to the default anyway.
ErrorOr<void> posix_spawnattr_setsigdefault(posix_spawnattr_t& attributes, sigset_t const& signals)
{
    return from_return_code("posix_spawnattr_setsigdefault", ::posix_spawnattr_setsigdefault(&attributes, &signals));
}

// The mask survives exec, so without this the child starts with that of the calling thread.
ErrorOr<void> posix_spawnattr_setsigmask(posix_spawnattr_t& attributes, sigset_t const& signals)
{
    return from_return_code("posix_spawnattr_setsigmask", ::posix_spawnattr_setsigmask(&attributes, &signals));
}

// Both `argv` and `envp` must end with a null pointer. With SearchPath::Yes a name without a slash
// is looked up along the PATH of the calling process, not the one in `envp`. The child must later
// be collected through waitpid.
ErrorOr<pid_t> posix_spawn(SearchPath search, std::string const& program, posix_spawn_file_actions_t const& actions,
    posix_spawnattr_t const& attributes, char* const argv[], char* const envp[])
{
    pid_t pid = 0;
    int code = search == SearchPath::Yes
        ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, envp)
        : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp);
    if (code != 0) {
        char const* call = search == SearchPath::Yes ? "posix_spawnp" : "posix_spawn";
        // The program joins the call name so that the message tells which one failed to start.
        return std::unexpected(Error::from_syscall(std::string(call) + " " + program, code));
    }
    return pid;
}

// --- Threads ---------------------------------------------------------------

ErrorOr<void> pthread_attr_init(pthread_attr_t& attributes)
{
    return from_return_code("pthread_attr_init", ::pthread_attr_init(&attributes));
}

void pthread_attr_destroy(pthread_attr_t& attributes)
{
    ::pthread_attr_destroy(&attributes);
}

ErrorOr<void> pthread_attr_setstacksize(pthread_attr_t& attributes, size_t size)
{
    // A size below PTHREAD_STACK_MIN is refused with EINVAL.
    return from_return_code("pthread_attr_setstacksize", ::pthread_attr_setstacksize(&attributes, size));
}

// A thread created detached must not be passed to pthread_join; its resources go when it ends.
ErrorOr<void> pthread_attr_setdetachstate(pthread_attr_t& attributes, int state)
{
    return from_return_code("pthread_attr_setdetachstate", ::pthread_attr_setdetachstate(&attributes, state));
}

// What `argument` points to must live until the new thread is done with it. A joinable thread
// keeps its resources until it is joined.
ErrorOr<pthread_t> pthread_create(pthread_attr_t const& attributes, void* (*entry)(void*), void* argument)
{
    pthread_t thread {};
    TRY(from_return_code("pthread_create", ::pthread_create(&thread, &attributes, entry, argument)));
    return thread;
}

ErrorOr<void> pthread_join(pthread_t thread)
{
    return from_return_code("pthread_join", ::pthread_join(thread, nullptr));
}

// Linux allows 15 bytes and the terminator; a longer name fails with ERANGE and is not cut.
ErrorOr<void> pthread_setname_np(pthread_t thread, char const* name)
{
    return from_return_code("pthread_setname_np", ::pthread_setname_np(thread, name));
}

ErrorOr<std::string> pthread_getname_np(pthread_t thread)
{
    char name[16] {};
    TRY(from_return_code("pthread_getname_np", ::pthread_getname_np(thread, name, sizeof name)));
    return std::string(name);
}

// Fills the whole buffer or fails. A large request can come back short when a signal arrives: with
// 300 bytes wanted and 256 received, the next round asks for the remaining 44.
ErrorOr<void> getrandom(std::span<unsigned char> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t count = ::getrandom(buffer.data() + done, buffer.size() - done, 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failure("getrandom");
        }
        done += static_cast<std::size_t>(count);
    }
    return {};
}

// Asks the allocator to return unused memory to the system; on platforms other than these two it
// does nothing.
void release_free_memory()
{
#if defined(__GLIBC__)
    (void)::malloc_trim(0);
#elif defined(__APPLE__)
    (void)::malloc_zone_pressure_relief(nullptr, 0);
#endif
}

// Left alone, glibc raises its mmap threshold when a large mapped block is freed, and later blocks
// of that size come from the heap, where they may stay after being freed. Both limits are held at
// 128 * 1024 = 131072 bytes for the whole process.
void keep_allocator_thresholds_fixed()
{
#if defined(__GLIBC__)
    // Setting either one turns glibc's moving thresholds off.
    (void)::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    (void)::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}
