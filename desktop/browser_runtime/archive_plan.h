// ArchivePlan: the first look at a browser archive, before anything is
// written: every entry's place below the destination, its kind, size and
// permission bits, and for a symbolic link its target.
//
// An entry's name must stay inside the destination: no NUL, not absolute,
// and every ".." cancelling an earlier component ("." ignored); the place
// is the name with those resolved. A symbolic link's target must be
// relative and stay inside the destination when resolved from the link's
// directory, without passing through another link of the archive; and no
// entry may lie below a link. So every path the unpacking creates or a
// link leads to is a real directory of the destination, whatever order
// the entries come in. Permission bits are masked to 0777 (no set-id or
// sticky bits). The declared sizes are summed and limited.
//
// Reads the archive only; the thread that owns the archive.
#pragma once

#include "desktop/records/result.h"
#include "platform/zip_archive.h"

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

inline constexpr std::uint64_t kUnpackedSizeLimit = 1'500'000'000;
inline constexpr char const* kUnsafeArchivePathText = "浏览器压缩包包含不安全路径。";
inline constexpr char const* kUnpackedSizeOverflowText = "浏览器解压体积溢出。";
inline constexpr char const* kUnpackedSizeLimitText = "浏览器解压体积异常，已停止安装。";

enum class ArchiveEntryKind : std::uint8_t {
    Directory,
    File,
    Link,
};

struct PlannedEntry {
    std::uint64_t index { 0 };
    // Components joined by "/"; empty for the destination itself.
    std::string path;
    ArchiveEntryKind kind { ArchiveEntryKind::File };
    std::uint64_t size { 0 };
    mode_t permissions { 0 };
    std::string link_target;
};

struct ArchivePlan {
    std::vector<PlannedEntry> entries;
    std::uint64_t unpacked_bytes { 0 };
};

Result<ArchivePlan> plan_archive(platform::ZipArchive const& archive);

// The place of an entry name below the destination, or none when it
// would leave it.
std::optional<std::string> enclosed_path(std::string_view name);

// Where a link at `link_path` with `target` leads, below the destination,
// or none when it would leave it.
std::optional<std::string> enclosed_link_destination(std::string_view link_path, std::string_view target);

}
