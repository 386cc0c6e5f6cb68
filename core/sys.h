// core::sys: the system calls the program makes, each wrapped once.
//
// Every wrapper returns ErrorOr, and a failure carries the name of the call
// and its errno ("pipe2: Too many open files"), so no caller has to read
// errno itself. Calls that create descriptors hand back an owning Fd.
// EINTR is retried inside the wrapper where repeating the call is harmless
// (read, write, waitpid, open); `poll` reports it as "nothing ready" so that
// a caller's deadline keeps counting. All wrappers are safe to call from any
// thread. Add new calls to the section they belong to.
#pragma once

#include "core/error.h"
#include "core/fd.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>

namespace core::sys {

// The system's own words for an errno failure ("Broken pipe"), without the
// name of the call, for texts that put their own lead-in in front; a
// message error gives its message.
std::string os_error_text(Error const& error);

// --- Descriptors and pipes -------------------------------------------------

struct Pipe {
    Fd read_end;
    Fd write_end;
};

ErrorOr<Pipe> pipe2(int flags);
ErrorOr<void> close(int fd);
ErrorOr<size_t> read(int fd, std::span<char> buffer);
// Reads at `offset` without moving the file position; 0 at the end.
ErrorOr<size_t> pread(int fd, std::span<char> buffer, off_t offset);
ErrorOr<size_t> write(int fd, std::string_view data);
// Returns the number of ready descriptors; 0 on time-out or EINTR.
ErrorOr<int> poll(std::span<pollfd> fds, int timeout_ms);
ErrorOr<int> fcntl(int fd, int command, int argument = 0);
// Adds `flags` to the descriptor's status flags (F_GETFL, then F_SETFL).
ErrorOr<void> add_status_flags(int fd, int flags);

// --- Sockets ---------------------------------------------------------------
// `recv` and `send` retry EINTR; `connect` does not (a non-blocking connect
// reports EINPROGRESS, which the caller waits out with poll).

ErrorOr<Fd> socket(int domain, int type, int protocol);
ErrorOr<void> connect(int fd, sockaddr_in const& address);
ErrorOr<void> bind(int fd, sockaddr_in const& address);
// A Unix-domain address: `length` counts the used part of `sun_path`.
ErrorOr<void> connect(int fd, sockaddr_un const& address, socklen_t length);
ErrorOr<void> bind(int fd, sockaddr_un const& address, socklen_t length);
ErrorOr<void> listen(int fd, int backlog);
ErrorOr<Fd> accept4(int fd, int flags);
ErrorOr<void> setsockopt(int fd, int level, int name, void const* value, socklen_t length);
// The socket's pending error (SO_ERROR), cleared by reading it.
ErrorOr<int> socket_error(int fd);
ErrorOr<sockaddr_in> getsockname(int fd);
// The process, user and group at the other end of a Unix-domain stream, as
// they were when it connected (SO_PEERCRED).
ErrorOr<ucred> peer_credentials(int fd);
ErrorOr<size_t> recv(int fd, std::span<char> buffer, int flags);
ErrorOr<size_t> send(int fd, std::string_view data, int flags);
ErrorOr<void> shutdown(int fd, int how);

// --- Memory --------------------------------------------------------------------

// Hands the pages the allocator holds free back to the kernel (glibc's
// malloc_trim); the heap in use is untouched. Costs a walk over the heap, so
// it is for the end of work that freed much, not for every free.
void release_free_memory();

// Fixes the allocator's trim and map thresholds at their defaults for the
// whole process. glibc otherwise raises them after a large block is freed
// (up to 64 MB kept free at the top of each thread's arena), and
// malloc_trim does not shrink a thread arena's top: the pages a long
// recording's threads freed would stay with the process. Call once, first
// thing in main.
void keep_allocator_thresholds_fixed();

// --- Files and directories -------------------------------------------------

ErrorOr<Fd> open(std::string const& path, int flags, mode_t mode = 0);
ErrorOr<void> fsync(int fd);
ErrorOr<void> rename(std::string const& from, std::string const& to);
// renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE): fails with
// EEXIST instead of replacing `to`.
ErrorOr<void> rename_noreplace(std::string const& from, std::string const& to);
// Writes all of `data` at `offset`, repeating short writes; the file
// position is not used.
ErrorOr<void> pwrite_all(int fd, std::string_view data, off_t offset);
ErrorOr<void> ftruncate(int fd, off_t length);
// Starts writing back the range without waiting for it
// (sync_file_range with SYNC_FILE_RANGE_WRITE).
ErrorOr<void> start_writeback(int fd, off_t offset, off_t length);
ErrorOr<void> unlink(std::string const& path);
ErrorOr<void> mkdir(std::string const& path, mode_t mode);
ErrorOr<void> rmdir(std::string const& path);
ErrorOr<struct stat> stat(std::string const& path);
ErrorOr<struct stat> lstat(std::string const& path);
ErrorOr<struct stat> fstat(int fd);
ErrorOr<void> chmod(std::string const& path, mode_t mode);
// faccessat(AT_FDCWD, path, mode, AT_EACCESS): whether this process, with
// its effective user and group, may read, write or run the file.
ErrorOr<void> access(std::string const& path, int mode);
// flock(2); with LOCK_NB a lock held elsewhere fails with EWOULDBLOCK.
ErrorOr<void> flock(int fd, int operation);
// `path_template` ends in "XXXXXX"; returns the directory created.
ErrorOr<std::string> mkdtemp(std::string path_template);
// Relative to a directory descriptor. `openat` retries EINTR like `open`.
ErrorOr<Fd> openat(int directory, std::string const& path, int flags, mode_t mode = 0);
ErrorOr<void> mkdirat(int directory, std::string const& path, mode_t mode);
ErrorOr<void> symlinkat(std::string const& target, int directory, std::string const& path);
ErrorOr<void> fchmod(int fd, mode_t mode);
ErrorOr<void> unlinkat(int directory, std::string const& path, int flags);
ErrorOr<struct stat> fstatat(int directory, std::string const& path, int flags);
// The names in an open directory, without "." and "..", in the order the
// directory gives them. Reads through a duplicate, so `directory` stays
// open and usable.
ErrorOr<std::vector<std::string>> directory_entries(int directory);
// The target of a symbolic link, as stored.
ErrorOr<std::string> readlink(std::string const& path);
// Writes all of `data`, repeating short writes.
ErrorOr<void> write_all(int fd, std::string_view data);

// --- Processes and signals -------------------------------------------------

pid_t getpid();
uid_t geteuid();
// The name of this host, as gethostname(2) gives it.
ErrorOr<std::string> gethostname();
ErrorOr<void> kill(pid_t pid, int signal);
ErrorOr<void> killpg(pid_t group, int signal);

struct WaitResult {
    pid_t pid { 0 }; // 0: WNOHANG and the child has not changed state
    int status { 0 };
};
ErrorOr<WaitResult> waitpid(pid_t pid, int options);
// waitid(P_PID, ...); with WNOWAIT it looks at an exit without reaping.
// Returns the si_pid of the result: 0 when WNOHANG found no change.
ErrorOr<pid_t> waitid(pid_t pid, int options);
ErrorOr<void> sigaction(int signal, struct sigaction const& action);
// The action in force for `signal`, unchanged.
ErrorOr<struct sigaction> current_sigaction(int signal);

// --- Spawning --------------------------------------------------------------
// posix_spawn and its helpers report failure through their return value;
// the wrappers turn it into the same Error as the others.

ErrorOr<void> posix_spawn_file_actions_init(posix_spawn_file_actions_t& actions);
void posix_spawn_file_actions_destroy(posix_spawn_file_actions_t& actions);
ErrorOr<void> posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t& actions, int fd, int target);
ErrorOr<void> posix_spawn_file_actions_addopen(posix_spawn_file_actions_t& actions, int target, char const* path, int flags, mode_t mode);
ErrorOr<void> posix_spawn_file_actions_addchdir_np(posix_spawn_file_actions_t& actions, char const* directory);
ErrorOr<void> posix_spawnattr_init(posix_spawnattr_t& attributes);
void posix_spawnattr_destroy(posix_spawnattr_t& attributes);
ErrorOr<void> posix_spawnattr_setflags(posix_spawnattr_t& attributes, short flags);
ErrorOr<void> posix_spawnattr_setpgroup(posix_spawnattr_t& attributes, pid_t group);
ErrorOr<void> posix_spawnattr_setsigdefault(posix_spawnattr_t& attributes, sigset_t const& signals);
ErrorOr<void> posix_spawnattr_setsigmask(posix_spawnattr_t& attributes, sigset_t const& signals);

enum class SearchPath {
    No,  // the program is a path (posix_spawn)
    Yes, // a bare name is looked up in PATH (posix_spawnp)
};
// The error names "posix_spawn" (or "posix_spawnp") followed by the program.
ErrorOr<pid_t> posix_spawn(SearchPath search, std::string const& program, posix_spawn_file_actions_t const& actions,
    posix_spawnattr_t const& attributes, char* const argv[], char* const envp[]);

// --- Threads ---------------------------------------------------------------

ErrorOr<void> pthread_attr_init(pthread_attr_t& attributes);
void pthread_attr_destroy(pthread_attr_t& attributes);
ErrorOr<void> pthread_attr_setstacksize(pthread_attr_t& attributes, size_t size);
ErrorOr<void> pthread_attr_setdetachstate(pthread_attr_t& attributes, int state);
ErrorOr<pthread_t> pthread_create(pthread_attr_t const& attributes, void* (*entry)(void*), void* argument);
ErrorOr<void> pthread_join(pthread_t thread);
ErrorOr<void> pthread_setname_np(pthread_t thread, char const* name);
ErrorOr<std::string> pthread_getname_np(pthread_t thread);

// --- Randomness ------------------------------------------------------------

// Fills `buffer` from the kernel's random source (getrandom(2), repeating
// short reads and EINTR).
ErrorOr<void> getrandom(std::span<unsigned char> buffer);

}
