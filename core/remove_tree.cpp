/*
 * Deletes a tree from the bottom up, naming each entry relative to an open descriptor of its
 * directory. The public function settles the missing and symbolic-link cases, then the recursion
 * does the removing.
 */
#include "core/remove_tree.h"

#include "core/sys.h"

#include <cerrno>
#include <fcntl.h>

namespace core {

namespace {

// These flags make the open itself refuse a link or plain file that replaced a directory after its
// `fstatat`.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Empties the directory `name` below `parent` and removes it.
ErrorOr<void> remove_directory_at(int parent, std::string const& name)
{
    // Stays open while its children are removed, so each level of depth holds one descriptor.
    auto directory = TRY(sys::openat(parent, name, kDirectoryFlags));
    for (auto const& entry : TRY(sys::directory_entries(directory.get()))) {
        auto const status = TRY(sys::fstatat(directory.get(), entry, AT_SYMLINK_NOFOLLOW));
        if (S_ISDIR(status.st_mode))
            TRY(remove_directory_at(directory.get(), entry));
        else
            TRY(sys::unlinkat(directory.get(), entry, 0));
    }
    // Succeeds only on an empty directory; an entry added meanwhile makes it fail.
    return sys::unlinkat(parent, name, AT_REMOVEDIR);
}

}

ErrorOr<TreeRemoval> remove_tree_nofollow(std::filesystem::path const& path)
{
    auto const parent_path = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    auto const name = path.filename().string();
    // A trailing slash, as in "a/b/", also leaves an empty filename and is refused.
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(Error::from_errno(EINVAL));

    auto parent = sys::open(parent_path.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!parent) {
        if (parent.error().code() == ENOENT)
            return TreeRemoval::NotFound;
        return std::unexpected(parent.error());
    }
    auto const status = sys::fstatat(parent->get(), name, AT_SYMLINK_NOFOLLOW);
    if (!status) {
        if (status.error().code() == ENOENT)
            return TreeRemoval::NotFound;
        return std::unexpected(status.error());
    }
    if (S_ISLNK(status->st_mode))
        return std::unexpected(Error::from_syscall("openat", ELOOP));
    TRY(remove_directory_at(parent->get(), name));
    return TreeRemoval::Removed;
}

}
