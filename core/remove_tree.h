// Removing a directory with everything in it, without ever following a
// symbolic link: the directory itself must not be one, and every link
// inside is removed as a link. Each level is opened relative to the one
// above with O_NOFOLLOW, so a link swapped in while the removal runs is
// met as a link, never walked into. Any thread.
#pragma once

#include "core/error.h"

#include <filesystem>

namespace core {

enum class TreeRemoval {
    Removed,
    NotFound,
};

// Fails at the first entry that cannot be removed, with that call's error
// (a symbolic link at `path` itself fails with ELOOP or ENOTDIR); what was
// removed before stays removed. A missing `path` is `NotFound`.
[[nodiscard]] ErrorOr<TreeRemoval> remove_tree_nofollow(std::filesystem::path const& path);

}
