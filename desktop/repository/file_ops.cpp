/*
 * Carries out the file steps with system calls and hands each failure back as a value. Creating a
 * directory with its parents is built on the FileOps passed in, not on the system calls, so a
 * replacement sees those steps too. A commit goes through create, write, flush, close, rename and
 * directory flush in that order; the flush before the rename keeps a half-written file from taking
 * the data file's name.
 */
#include "desktop/repository/file_ops.h"

#include "core/read_file.h"
#include "core/sys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace desktop {

namespace {

class SystemFileOps final : public FileOps {
public:
    Result<void, core::Error> make_directory(std::string const& path, mode_t mode) override
    {
        return core::sys::mkdir(path, mode);
    }

    Result<struct stat, core::Error> status(std::string const& path) override { return core::sys::stat(path); }

    Result<std::string, core::Error> read_text(std::string const& path) override { return core::read_text_file(path); }

    Result<core::Fd, core::Error> create_exclusive(std::string const& path, mode_t mode) override
    {
        // O_EXCL also refuses a symbolic link at this name, even one that leads nowhere. The
        // process umask narrows `mode`.
        return core::sys::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    }

    Result<void, core::Error> write_all(int fd, std::string_view data) override
    {
        // One write may take only part of the data: if 4 of 10 bytes go out, the next turn offers
        // the other 6. On failure the bytes already written stay in the file, and the caller
        // removes it.
        while (!data.empty()) {
            size_t written = TRY(core::sys::write(fd, data));
            data.remove_prefix(written);
        }
        return {};
    }

    Result<void, core::Error> full_flush(int fd) override
    {
        // fsync on Linux sends data and metadata to the device; an
        // interrupted flush is simply asked again.
        for (;;) {
            auto result = core::sys::fsync(fd);
            if (result || result.error().code() != EINTR)
                return result;
        }
    }

    Result<void, core::Error> close(core::Fd fd) override { return fd.close(); }

    Result<void, core::Error> rename(std::string const& from, std::string const& to) override
    {
        return core::sys::rename(from, to);
    }

    Result<void, core::Error> flush_directory(std::string const& path) override
    {
        core::Fd fd = TRY(core::sys::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        auto flushed = full_flush(fd.get());
        // Some file systems cannot flush a directory at all; there the
        // rename is as durable as it gets.
        if (!flushed && flushed.error().code() == EINVAL)
            return {};
        return flushed;
    }

    Result<void, core::Error> remove(std::string const& path) override { return core::sys::unlink(path); }

    Result<std::string, core::Error> resolve_links(std::string const& path) override
    {
        // lstat looks at the link itself. With stat, a link that leads nowhere would look like a
        // missing file and be replaced by the rename; here it goes on to realpath and fails.
        auto link = core::sys::lstat(path);
        if (!link) {
            // Nothing there yet: the file is created at its own name.
            if (link.error().code() == ENOENT || link.error().code() == ENOTDIR)
                return path;
            return std::unexpected(link.error());
        }
        if (!S_ISLNK(link->st_mode))
            return path;
        // Given a null buffer, realpath allocates the result with malloc, so it must be released
        // with free.
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
        if (!resolved)
            return std::unexpected(core::Error::from_syscall("realpath", errno));
        return std::string(resolved.get());
    }

    Result<void, core::Error> check_writable(std::string const& directory) override { return core::sys::access(directory, W_OK); }
};

}

FileOps& system_file_ops()
{
    // Built on the first call, which the language makes safe between threads, and valid until the
    // program exits.
    static SystemFileOps ops;
    return ops;
}

namespace {

// mkdir's answer, with an existing directory counted as made.
Result<void, core::Error> make_or_find_directory(FileOps& ops, std::string const& path, mode_t mode)
{
    // Creating first and looking afterwards leaves no gap in which another process could make the
    // directory and turn this call into a failure. A link to a directory counts as one, since
    // `status` follows links.
    auto made = ops.make_directory(path, mode);
    if (!made && made.error().code() == EEXIST) {
        auto existing = ops.status(path);
        if (existing && S_ISDIR(existing->st_mode))
            return {};
    }
    return made;
}

}

Result<void, core::Error> create_directories(FileOps& ops, std::string const& path, mode_t mode)
{
    // For `/a/b/c` with only `/a` present, this fails with ENOENT, the recursion makes `/a/b`, and
    // the last line makes `c`.
    auto made = make_or_find_directory(ops, path, mode);
    if (made || made.error().code() != ENOENT)
        return made;
    // A parent is missing: make it first, then try this level again.
    auto slash = path.find_last_of('/');
    // Steps back over repeated slashes, so the parent of `a//b` is `a`.
    while (slash != std::string::npos && slash > 0 && path[slash - 1] == '/')
        --slash;
    // A bare name or an entry directly under the root has no parent to make, so the first ENOENT
    // stands.
    if (slash == std::string::npos || slash == 0)
        return made;
    TRY(create_directories(ops, path.substr(0, slash), mode));
    return make_or_find_directory(ops, path, mode);
}

}
