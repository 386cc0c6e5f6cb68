/*
 * Unpacks a zip archive into a new directory tree, following a plan that is complete before
 * anything on disk changes. `extract_archive` opens and plans the archive, clears the destination
 * and hands over to `unpack`, which takes the entries in plan order. `DirectoryTree` supplies an
 * open descriptor for each parent directory, and files and links are created relative to it.
 * Directory permissions are applied in a last pass. The first failure ends the run and leaves what
 * was already unpacked on disk.
 */
#include "desktop/browser_runtime/archive_extraction.h"

#include "core/sys.h"
#include "desktop/browser_runtime/archive_plan.h"
#include "desktop/records/result.h"
#include "platform/zip_archive.h"

#include <fcntl.h>

#include <algorithm>
#include <fmt/format.h>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace desktop {

namespace {

constexpr size_t kCopyBufferBytes = 256 * 1024;
// Directories kept open between entries; archives list the files of one
// directory together, so a few suffice.
constexpr size_t kOpenDirectoryLimit = 256;

using Unpacked = Result<void>;

std::string unpack_failure(std::string_view path, std::string_view detail)
{
    return fmt::format("无法解压内置 Chromium：{}: {}", path, detail);
}

// `a/b/c` gives `a/b` and `c`; a path without a slash gives an empty parent, which `DirectoryTree`
// takes as its root. Both views point into the caller's text and must not outlive it.
std::pair<std::string_view, std::string_view> split_parent(std::string_view path)
{
    auto const slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return { {}, path };
    return { path.substr(0, slash), path.substr(slash + 1) };
}

// The destination's directories, each opened relative to its parent
// without following a link, created when missing.
class DirectoryTree {
public:
    explicit DirectoryTree(core::Fd root)
        : m_root(std::move(root))
    {
    }

    // The descriptor still belongs to the tree: the caller must not close it, and must be done
    // with it before the next call, which may clear the cache.
    Result<int, core::Error> directory(std::string_view path)
    {
        // Clearing happens here and not in the recursion, where it could close a parent still in
        // use. The limit is therefore a soft one: with 255 open, a new path five levels deep can
        // bring the map to 260.
        if (m_open.size() >= kOpenDirectoryLimit)
            m_open.clear();
        return open_directory(path);
    }

private:
    Result<int, core::Error> open_directory(std::string_view path)
    {
        if (path.empty())
            return m_root.get();
        if (auto found = m_open.find(std::string(path)); found != m_open.end())
            return found->second.get();
        auto const [parent_path, name] = split_parent(path);
        auto const parent = TRY(open_directory(parent_path));
        // An existing name is accepted because an earlier entry may have made the directory before
        // the cache was cleared. The open that follows decides whether it really is one: a file or
        // a link at that name fails there. Mode 0700 lets the owner fill the directory whatever
        // its final permissions will be.
        if (auto made = core::sys::mkdirat(parent, std::string(name), 0700); !made && made.error().code() != EEXIST)
            return std::unexpected(made.error());
        auto opened = TRY(core::sys::openat(parent, std::string(name), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        int const fd = opened.get();
        m_open.emplace(std::string(path), std::move(opened));
        return fd;
    }

    core::Fd m_root;
    std::unordered_map<std::string, core::Fd> m_open;
};

Result<void, core::Error> write_file(platform::ZipArchive const& archive, PlannedEntry const& entry, int parent, std::string const& name, std::vector<char>& buffer)
{
    // O_EXCL makes a second entry with the same path fail instead of overwriting the first.
    auto file = TRY(core::sys::openat(parent, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    auto reader = TRY(archive.open_entry(entry.index));
    std::uint64_t written = 0;
    for (;;) {
        auto const count = TRY(reader.read(buffer));
        if (count == 0)
            break;
        // `written` never exceeds `entry.size`, so the subtraction cannot wrap. With 100 bytes
        // declared and 90 written, a read of 20 is refused before any of it reaches the disk.
        if (count > entry.size - written)
            return std::unexpected(core::Error::message(fmt::format("more data than its declared {} bytes", entry.size)));
        TRY(core::sys::write_all(file.get(), std::string_view(buffer.data(), count)));
        written += count;
    }
    if (written != entry.size)
        return std::unexpected(core::Error::message(fmt::format("{} bytes instead of its declared {}", written, entry.size)));
    // Set once the content is complete, and through the open descriptor: fchmod is not reduced by
    // the umask as the mode given at creation is.
    TRY(core::sys::fchmod(file.get(), entry.permissions));
    return file.close();
}

Unpacked unpack(platform::ZipArchive const& archive, ArchivePlan const& plan, std::filesystem::path const& destination)
{
    std::error_code error;
    std::filesystem::create_directories(destination, error);
    if (error)
        return std::unexpected(unpack_failure(destination.string(), error.message()));
    // Links in the destination's path are resolved once, here; the open below then refuses a last
    // component that has since become a link.
    auto const canonical = std::filesystem::canonical(destination, error);
    if (error)
        return std::unexpected(unpack_failure(destination.string(), error.message()));
    auto root = core::sys::open(canonical.string(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!root)
        return std::unexpected(unpack_failure(canonical.string(), root.error().text()));

    DirectoryTree tree(std::move(*root));
    std::vector<char> buffer(kCopyBufferBytes);
    std::vector<PlannedEntry const*> directories;
    for (auto const& entry : plan.entries) {
        // An empty path stands for the destination itself. A directory entry for it is skipped, so
        // its permissions are not applied.
        if (entry.path.empty()) {
            if (entry.kind == ArchiveEntryKind::Directory)
                continue;
            return std::unexpected(unpack_failure("(destination)", "an entry that is not a directory names the destination itself"));
        }
        if (entry.kind == ArchiveEntryKind::Directory) {
            if (auto made = tree.directory(entry.path); !made)
                return std::unexpected(unpack_failure(entry.path, made.error().text()));
            // The permissions have to wait: a directory set to 0500 now would refuse the files
            // that later entries put into it.
            directories.push_back(&entry);
            continue;
        }
        auto const [parent_path, name] = split_parent(entry.path);
        auto parent = tree.directory(parent_path);
        if (!parent)
            return std::unexpected(unpack_failure(entry.path, parent.error().text()));
        auto const made = entry.kind == ArchiveEntryKind::Link
            ? core::sys::symlinkat(entry.link_target, *parent, std::string(name))
            : write_file(archive, entry, *parent, std::string(name), buffer);
        if (!made)
            return std::unexpected(unpack_failure(entry.path, made.error().text()));
    }

    // Deepest first, so that a parent's bits never keep its children out.
    std::ranges::stable_sort(directories, std::ranges::greater {}, [](PlannedEntry const* entry) { return std::ranges::count(entry->path, '/'); });
    // `a/b/c` has two slashes, `a/b` one and `a` none, so they are changed in that order. If the
    // cache was cleared, the lookup reopens a path through its parents, which still have their
    // 0700 at that point.
    for (auto const* entry : directories) {
        auto const fd = tree.directory(entry->path);
        auto const changed = fd ? core::sys::fchmod(*fd, entry->permissions) : std::unexpected(fd.error());
        if (!changed)
            return std::unexpected(unpack_failure(entry->path, changed.error().text()));
    }
    return {};
}

}

Result<void> extract_archive(std::filesystem::path const& archive, std::filesystem::path const& destination)
{
    auto file = core::sys::open(archive.string(), O_RDONLY | O_CLOEXEC);
    if (!file)
        return std::unexpected(fmt::format("无法打开浏览器压缩包：{}", core::sys::os_error_text(file.error())));
    auto zip = platform::ZipArchive::open(std::move(*file));
    if (!zip)
        return std::unexpected(fmt::format("浏览器压缩包无效：{}", zip.error().text()));

    // Planned while the old destination still stands, so an archive that is refused here leaves it
    // untouched.
    auto const plan = TRY(plan_archive(*zip));

    std::error_code error;
    // `symlink_status` looks at the name itself, so even a dangling link counts as present, and
    // `remove_all` then removes the link and not its target. A status that cannot be read is not
    // `not_found` either, so the removal is tried and reports its own error.
    if (std::filesystem::symlink_status(destination, error).type() != std::filesystem::file_type::not_found) {
        std::filesystem::remove_all(destination, error);
        if (error)
            return std::unexpected(fmt::format("无法清理浏览器解压目录：{}", error.message()));
    }
    return unpack(*zip, plan, destination);
}

}
