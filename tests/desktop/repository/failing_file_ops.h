// FailingFileOps: the real file operations, except that one chosen step
// fails with a chosen errno (before touching the disk), the way a full
// disk, a read-only directory or a failing device would make it fail.
// It also records which paths were created and removed. One test thread.
#pragma once

#include "desktop/repository/file_ops.h"

#include <optional>
#include <string>
#include <vector>

namespace test_support {

// One value for each operation that FailingFileOps overrides. A new operation needs its own value
// here and its own check call, otherwise a test cannot make it fail.
enum class FileStep {
    MakeDirectory,
    Status,
    ReadText,
    CreateExclusive,
    WriteAll,
    FullFlush,
    Close,
    Rename,
    FlushDirectory,
    Remove,
    ResolveLinks,
    CheckWritable,
};

// Each override passes its step to check first, and TRY hands the made-up error straight back to
// the caller; otherwise the call goes on to the system's operations. One failure is held at a
// time, so a second fail_at replaces the first.
class FailingFileOps final : public desktop::FileOps {
public:
    // With `path_suffix`, only calls on a path ending in it fail.
    void fail_at(FileStep step, int code, std::string path_suffix = {})
    {
        // All three values are replaced together, so a suffix from an earlier call cannot narrow
        // this failure. The default empty suffix matches every path, because any string ends with
        // the empty string.
        m_failing = step;
        m_code = code;
        m_path_suffix = std::move(path_suffix);
    }
    // Clearing the step is enough: the code and suffix stay behind but are not used without it.
    // The recorded paths are kept.
    void fail_nothing() { m_failing.reset(); }

    std::vector<std::string> const& created() const { return m_created; }
    std::vector<std::string> const& removed() const { return m_removed; }

    core::ErrorOr<void> make_directory(std::string const& path, mode_t mode) override
    {
        TRY(check(FileStep::MakeDirectory, "mkdir", path));
        return real().make_directory(path, mode);
    }
    core::ErrorOr<struct stat> status(std::string const& path) override
    {
        TRY(check(FileStep::Status, "stat", path));
        return real().status(path);
    }
    core::ErrorOr<std::string> read_text(std::string const& path) override
    {
        TRY(check(FileStep::ReadText, "read", path));
        return real().read_text(path);
    }
    core::ErrorOr<core::Fd> create_exclusive(std::string const& path, mode_t mode) override
    {
        TRY(check(FileStep::CreateExclusive, "open", path));
        auto fd = real().create_exclusive(path, mode);
        // Recorded after success, so a creation that failed, by choice or for real, is not listed.
        if (fd)
            m_created.push_back(path);
        return fd;
    }
    core::ErrorOr<void> write_all(int fd, std::string_view data) override
    {
        // Steps that work on a descriptor have no path to give, so check sees an empty one.
        // Combined with a non-empty suffix, such a step does not fail.
        TRY(check(FileStep::WriteAll, "write"));
        return real().write_all(fd, data);
    }
    core::ErrorOr<void> full_flush(int fd) override
    {
        TRY(check(FileStep::FullFlush, "fsync"));
        return real().full_flush(fd);
    }
    core::ErrorOr<void> close(core::Fd fd) override
    {
        TRY(check(FileStep::Close, "close"));
        return real().close(std::move(fd));
    }
    core::ErrorOr<void> rename(std::string const& from, std::string const& to) override
    {
        // The suffix is matched against the destination, not against the name being replaced.
        TRY(check(FileStep::Rename, "rename", to));
        return real().rename(from, to);
    }
    core::ErrorOr<void> flush_directory(std::string const& path) override
    {
        TRY(check(FileStep::FlushDirectory, "fsync", path));
        return real().flush_directory(path);
    }
    core::ErrorOr<void> remove(std::string const& path) override
    {
        // Recorded before the check, unlike created paths, so the list holds attempts and includes
        // a removal that then fails.
        m_removed.push_back(path);
        TRY(check(FileStep::Remove, "unlink", path));
        return real().remove(path);
    }

    core::ErrorOr<std::string> resolve_links(std::string const& path) override
    {
        TRY(check(FileStep::ResolveLinks, "realpath", path));
        return real().resolve_links(path);
    }
    core::ErrorOr<void> check_writable(std::string const& directory) override
    {
        TRY(check(FileStep::CheckWritable, "faccessat", directory));
        return real().check_writable(directory);
    }

private:
    static desktop::FileOps& real() { return desktop::system_file_ops(); }

    core::ErrorOr<void> check(FileStep step, char const* call, std::string_view path = {}) const
    {
        // An empty m_failing equals no step, so everything passes. With Status and the suffix
        // "zorvane-data.json", a query on "x/data/zorvane-data.json" fails while one on "x/data"
        // goes through.
        if (m_failing == step && path.ends_with(m_path_suffix))
            return std::unexpected(core::Error::from_syscall(call, m_code));
        return {};
    }

    std::optional<FileStep> m_failing;
    int m_code { 0 };
    std::string m_path_suffix;
    std::vector<std::string> m_created;
    std::vector<std::string> m_removed;
};

}
