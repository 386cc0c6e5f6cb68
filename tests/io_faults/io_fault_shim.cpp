// An LD_PRELOAD library for the I/O fault tests: while armed, it counts the
// calls of one operation that change files below one directory (open,
// write, fsync of a file or of a directory, rename) and makes the N-th of
// them fail once: with EIO, with ENOSPC, or, counting writes only, by
// writing half of what was asked (a short write). Calls elsewhere (sockets,
// pipes, files outside the directory) pass untouched and are not counted.
//
// The test drives it through the two functions at the end, found with
// dlsym; unarmed, every call goes straight to the C library. Any thread:
// the count and the arming sit behind one mutex.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

enum class Fault : int {
    Eio = 0,
    Enospc = 1,
    ShortWrite = 2,
};

enum class Call {
    Open,
    Write,
    Flush,
    Rename,
};

struct Arming {
    // Read without the mutex on every call, so that an unarmed process
    // (the test's servers inherit the library) pays nearly nothing.
    std::atomic<bool> armed { false };
    std::mutex mutex;
    std::string root;
    unsigned long target { 0 };
    Fault fault { Fault::Eio };
    unsigned long counted { 0 };
    bool fired { false };
    std::string fired_call;
};

Arming& arming()
{
    static Arming instance;
    return instance;
}

template<typename Function>
Function real(char const* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::string fd_path(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    auto const length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

std::string at_path(int directory, char const* path)
{
    if (path == nullptr)
        return {};
    if (path[0] == '/')
        return path;
    std::string base;
    if (directory == AT_FDCWD) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) != nullptr)
            base = cwd;
    } else {
        base = fd_path(directory);
    }
    return base + "/" + path;
}

bool is_below(std::string const& path, std::string const& root)
{
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

char const* call_name(Call call, int fd)
{
    switch (call) {
    case Call::Open:
        return "open";
    case Call::Write:
        return "write";
    case Call::Flush: {
        struct stat metadata {};
        return ::fstat(fd, &metadata) == 0 && S_ISDIR(metadata.st_mode) ? "directory flush" : "fsync";
    }
    case Call::Rename:
        return "rename";
    }
    return "call";
}

// What the call is to do: 0 to go ahead, an errno to fail with, or -1 to
// write short.
int decide(Call call, int fd, std::string const& path)
{
    auto& state = arming();
    std::lock_guard lock(state.mutex);
    if (!state.armed || !is_below(path, state.root))
        return 0;
    if (state.fault == Fault::ShortWrite && call != Call::Write)
        return 0;
    if (++state.counted != state.target)
        return 0;
    state.fired = true;
    state.fired_call = std::string(call_name(call, fd)) + " of " + path;
    switch (state.fault) {
    case Fault::Eio:
        return EIO;
    case Fault::Enospc:
        return ENOSPC;
    case Fault::ShortWrite:
        return -1;
    }
    return 0;
}

bool is_armed()
{
    return arming().armed.load(std::memory_order_acquire);
}

int decide_for_path(Call call, int directory, char const* path)
{
    return is_armed() ? decide(call, -1, at_path(directory, path)) : 0;
}

int decide_for_fd(Call call, int fd)
{
    return is_armed() ? decide(call, fd, fd_path(fd)) : 0;
}

mode_t mode_argument(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

int fail(int code)
{
    errno = code;
    return -1;
}

int open_through(int directory, char const* path, int flags, mode_t mode)
{
    if (int const code = decide_for_path(Call::Open, directory, path); code > 0)
        return fail(code);
    // openat at the working directory is open.
    using Function = int (*)(int, char const*, int, ...);
    static auto const real_openat = real<Function>("openat64");
    return real_openat(directory, path, flags, mode);
}

template<typename Write>
ssize_t write_through(int fd, size_t count, Write&& write)
{
    int const code = decide_for_fd(Call::Write, fd);
    if (code > 0)
        return fail(code);
    if (code < 0 && count > 1)
        return write(count / 2);
    return write(count);
}

int flush_through(char const* name, int fd)
{
    if (int const code = decide_for_fd(Call::Flush, fd); code > 0)
        return fail(code);
    using Function = int (*)(int);
    static auto const real_fsync = real<Function>("fsync");
    static auto const real_fdatasync = real<Function>("fdatasync");
    return (std::strcmp(name, "fsync") == 0 ? real_fsync : real_fdatasync)(fd);
}

}

extern "C" {

int open(char const* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    auto const mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_through(AT_FDCWD, path, flags, mode);
}

int openat(int directory, char const* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    auto const mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_through(directory, path, flags, mode);
}

int __open_2(char const* path, int flags) { return open_through(AT_FDCWD, path, flags, 0); }
int __openat_2(int directory, char const* path, int flags) { return open_through(directory, path, flags, 0); }

// The large-file names are the same calls on a 64-bit system.
int open64(char const* path, int flags, ...) __attribute__((alias("open")));
int openat64(int directory, char const* path, int flags, ...) __attribute__((alias("openat")));
int __open64_2(char const* path, int flags) __attribute__((alias("__open_2")));
int __openat64_2(int directory, char const* path, int flags) __attribute__((alias("__openat_2")));

ssize_t write(int fd, void const* data, size_t count)
{
    using Function = ssize_t (*)(int, void const*, size_t);
    static auto const real_write = real<Function>("write");
    return write_through(fd, count, [&](size_t n) { return real_write(fd, data, n); });
}

ssize_t pwrite(int fd, void const* data, size_t count, off_t offset)
{
    using Function = ssize_t (*)(int, void const*, size_t, off_t);
    static auto const real_pwrite = real<Function>("pwrite64");
    return write_through(fd, count, [&](size_t n) { return real_pwrite(fd, data, n, offset); });
}

ssize_t pwrite64(int fd, void const* data, size_t count, off_t offset) __attribute__((alias("pwrite")));

int fsync(int fd) { return flush_through("fsync", fd); }
int fdatasync(int fd) { return flush_through("fdatasync", fd); }

int rename(char const* from, char const* to)
{
    if (int const code = decide_for_path(Call::Rename, AT_FDCWD, from); code > 0)
        return fail(code);
    using Function = int (*)(char const*, char const*);
    static auto const real_rename = real<Function>("rename");
    return real_rename(from, to);
}

int renameat(int from_directory, char const* from, int to_directory, char const* to)
{
    if (int const code = decide_for_path(Call::Rename, from_directory, from); code > 0)
        return fail(code);
    using Function = int (*)(int, char const*, int, char const*);
    static auto const real_renameat = real<Function>("renameat");
    return real_renameat(from_directory, from, to_directory, to);
}

int renameat2(int from_directory, char const* from, int to_directory, char const* to, unsigned flags)
{
    if (int const code = decide_for_path(Call::Rename, from_directory, from); code > 0)
        return fail(code);
    using Function = int (*)(int, char const*, int, char const*, unsigned);
    static auto const real_renameat2 = real<Function>("renameat2");
    return real_renameat2(from_directory, from, to_directory, to, flags);
}

// Counts from now the calls below `root` (a canonical path) and fails the
// `target`-th (1 for the first) as `fault` says (0 EIO, 1 ENOSPC, 2 a short
// write, counting writes only).
__attribute__((visibility("default"))) void zorvane_io_fault_arm(char const* root, unsigned long target, int fault)
{
    auto& state = arming();
    std::lock_guard lock(state.mutex);
    state.root = root;
    state.target = target;
    state.fault = static_cast<Fault>(fault);
    state.counted = 0;
    state.fired = false;
    state.fired_call.clear();
    state.armed.store(true, std::memory_order_release);
}

// Stops counting; the calls counted, whether the fault was made and on
// which call (into `call`, cut to `size`).
__attribute__((visibility("default"))) unsigned long zorvane_io_fault_disarm(int* fired, char* call, size_t size)
{
    auto& state = arming();
    std::lock_guard lock(state.mutex);
    state.armed.store(false, std::memory_order_release);
    *fired = state.fired ? 1 : 0;
    if (size > 0) {
        auto const length = std::min(size - 1, state.fired_call.size());
        std::memcpy(call, state.fired_call.data(), length);
        call[length] = '\0';
    }
    return state.counted;
}

}
