/*
 * Turns a zip archive's directory into an ArchivePlan and refuses the whole archive if one name,
 * link or size breaks the rules. plan_archive goes through the entries once: it resolves the name,
 * adds the size to the sum, picks kind and permission bits, and reads a link's target. Links are
 * judged after that pass, since an entry may come before the link it lies below. Names and link
 * targets share one resolver, walk, which works on text alone and does not ask the disk.
 */
#include "desktop/browser_runtime/archive_plan.h"

#include "core/utf8.h"
#include "desktop/records/result.h"

#include <sys/stat.h>

#include <fmt/format.h>
#include <string_view>
#include <unordered_set>

namespace desktop {

namespace {

// A link target longer than this cannot be created (PATH_MAX with its NUL).
constexpr std::uint64_t kLinkTargetLimit = 4095;
constexpr mode_t kDefaultFileBits = 0644;
constexpr mode_t kDefaultDirectoryBits = 0755;

using LinkSet = std::unordered_set<std::string_view>;

std::string join(std::vector<std::string_view> const& components)
{
    std::string path;
    for (auto component : components) {
        if (!path.empty())
            path += '/';
        path += component;
    }
    return path;
}

// Applies the components of `relative` to `stack`; fails when a ".." would
// climb above the destination or when the walk would go on from a link.
bool walk(std::vector<std::string_view>& stack, std::string_view relative, LinkSet const* links)
{
    if (relative.find('\0') != std::string_view::npos || relative.starts_with('/'))
        return false;
    // Empty components and "." are dropped, so "a//./b/" gives a, b; "a/x/../b" pushes a and x,
    // pops x, then pushes b. The stack holds views into the caller's text, which must outlive it.
    while (!relative.empty()) {
        auto const slash = relative.find('/');
        auto const component = relative.substr(0, slash);
        relative = slash == std::string_view::npos ? std::string_view {} : relative.substr(slash + 1);
        if (component.empty() || component == ".")
            continue;
        // Tested before the next component is applied, so a walk may end on a link but not go on
        // from it: with "cur" a link, the target "cur" passes and "cur/bin" fails at "bin".
        if (links && !stack.empty() && links->contains(join(stack)))
            return false;
        if (component == "..") {
            if (stack.empty())
                return false;
            stack.pop_back();
        } else {
            stack.push_back(component);
        }
    }
    return true;
}

// The verdict of walk can be dropped: it fails either before the first push or at a ".." on an
// empty stack, so a refused path gives no components, and link_destination rejects that.
std::vector<std::string_view> components_of(std::string_view path)
{
    std::vector<std::string_view> components;
    (void)walk(components, path, nullptr);
    return components;
}

std::optional<std::string> link_destination(std::string_view link_path, std::string_view target, LinkSet const* links)
{
    if (target.empty())
        return std::nullopt;
    auto stack = components_of(link_path);
    if (stack.empty())
        return std::nullopt;
    // A target counts from the link's directory, so the link's own name goes first: for "bin/tool"
    // with target "../lib/x", bin is left, the ".." removes it, and the result is "lib/x".
    stack.pop_back();
    if (!walk(stack, target, links))
        return std::nullopt;
    return join(stack);
}

// A recorded link or directory mode outranks the name. Otherwise a trailing slash decides, so
// "docs/" is a directory even when its mode says regular file.
ArchiveEntryKind kind_of(platform::ZipEntryInfo const& info)
{
    if (info.unix_mode) {
        if (S_ISLNK(*info.unix_mode))
            return ArchiveEntryKind::Link;
        if (S_ISDIR(*info.unix_mode))
            return ArchiveEntryKind::Directory;
    }
    return info.name.ends_with('/') ? ArchiveEntryKind::Directory : ArchiveEntryKind::File;
}

mode_t permissions_of(platform::ZipEntryInfo const& info, ArchiveEntryKind kind)
{
    if (info.unix_mode)
        return static_cast<mode_t>(*info.unix_mode & 0777);
    return kind == ArchiveEntryKind::Directory ? kDefaultDirectoryBits : kDefaultFileBits;
}

std::string unpack_failure(std::string_view detail)
{
    return fmt::format("无法解压内置 Chromium：{}", detail);
}

Result<std::string> read_link_target(platform::ZipArchive const& archive, PlannedEntry const& entry)
{
    auto reader = archive.open_entry(entry.index);
    if (!reader)
        return std::unexpected(unpack_failure(fmt::format("{}: {}", entry.path, reader.error().text())));
    std::string target;
    char buffer[1024];
    for (;;) {
        auto const count = reader->read(buffer);
        if (!count)
            return std::unexpected(unpack_failure(fmt::format("{}: {}", entry.path, count.error().text())));
        if (*count == 0)
            break;
        // Checked before appending, so the target stays within the declared size, which
        // plan_archive has already limited: with size 10, 8 bytes held and 4 more read make 12,
        // and it fails.
        if (target.size() + *count > entry.size)
            return std::unexpected(unpack_failure(fmt::format("{}: more data than its declared size", entry.path)));
        target.append(buffer, *count);
    }
    if (!core::is_valid_utf8(target))
        return std::unexpected(unpack_failure(fmt::format("{}: the link target is not UTF-8", entry.path)));
    return target;
}

// No entry may lie below a link, and no link may lead through one.
bool links_are_enclosed(ArchivePlan const& plan)
{
    // The set holds views of the entries' paths, so the plan must not change while it is in use.
    LinkSet links;
    for (auto const& entry : plan.entries) {
        if (entry.kind == ArchiveEntryKind::Link)
            links.insert(entry.path);
    }
    if (links.empty())
        return true;
    for (auto const& entry : plan.entries) {
        std::string_view const path = entry.path;
        // Looks up the proper parents of the path: "a/b" for "a/b/c", after "a". The path itself
        // is left out, or a link would refuse itself.
        for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
            if (links.contains(path.substr(0, slash)))
                return false;
        }
        if (entry.kind == ArchiveEntryKind::Link && !link_destination(entry.path, entry.link_target, &links))
            return false;
    }
    return true;
}

}

std::optional<std::string> enclosed_path(std::string_view name)
{
    std::vector<std::string_view> stack;
    if (!walk(stack, name, nullptr))
        return std::nullopt;
    return join(stack);
}

std::optional<std::string> enclosed_link_destination(std::string_view link_path, std::string_view target)
{
    return link_destination(link_path, target, nullptr);
}

Result<ArchivePlan> plan_archive(platform::ZipArchive const& archive)
{
    ArchivePlan plan;
    auto const count = archive.entry_count();
    plan.entries.reserve(count);
    for (std::uint64_t index = 0; index < count; ++index) {
        auto info = archive.entry(index);
        if (!info)
            return std::unexpected(fmt::format("无法读取浏览器压缩包：{}", info.error().text()));
        auto path = enclosed_path(info->name);
        if (!path)
            return std::unexpected(kUnsafeArchivePathText);
        // Compared by subtraction before adding, because the unsigned sum would wrap to a small
        // number and slip under the limit below.
        if (info->size > UINT64_MAX - plan.unpacked_bytes)
            return std::unexpected(kUnpackedSizeOverflowText);
        plan.unpacked_bytes += info->size;
        if (plan.unpacked_bytes > kUnpackedSizeLimit)
            return std::unexpected(kUnpackedSizeLimitText);

        auto const kind = kind_of(*info);
        PlannedEntry entry { .index = index, .path = std::move(*path), .kind = kind, .size = info->size, .permissions = permissions_of(*info, kind) };
        if (kind == ArchiveEntryKind::Link) {
            if (entry.size > kLinkTargetLimit)
                return std::unexpected(kUnsafeArchivePathText);
            entry.link_target = TRY(read_link_target(archive, entry));
        }
        plan.entries.push_back(std::move(entry));
    }
    if (!links_are_enclosed(plan))
        return std::unexpected(kUnsafeArchivePathText);
    return plan;
}

}
