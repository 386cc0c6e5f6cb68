// Any bytes as a browser archive. The plan either refuses with one of its
// documented texts or keeps every promise: each place is a clean relative
// path (no empty, "." or ".." component, no NUL, not absolute) equal to
// the entry's name resolved, no entry lies below a link, every link
// target is relative, UTF-8, at most 4095 bytes and leads to a place
// inside the destination, permission bits carry no set-id or sticky bit,
// and the declared sizes add up to the total, within the limit.
//
// The name resolution is also checked on its own, with the input's first
// line as a link's place and the rest as its target.
#include "core/fd.h"
#include "core/utf8.h"
#include "desktop/browser_runtime/archive_plan.h"
#include "platform/zip_archive.h"
#include "tests/fuzz/fuzz_check.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

bool is_clean_place(std::string_view path)
{
    if (path.empty())
        return true;
    if (path.starts_with('/') || path.find('\0') != std::string_view::npos)
        return false;
    while (true) {
        auto const slash = path.find('/');
        auto const component = path.substr(0, slash);
        if (component.empty() || component == "." || component == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
    }
}

void check_resolution(std::string_view input)
{
    auto const newline = input.find('\n');
    auto const name = input.substr(0, newline);
    auto const place = desktop::enclosed_path(name);
    if (place) {
        fuzz::check(is_clean_place(*place));
        fuzz::check(desktop::enclosed_path(*place) == place);
    }
    if (newline == std::string_view::npos)
        return;
    auto const target = input.substr(newline + 1);
    auto const destination = desktop::enclosed_link_destination(name, target);
    if (destination) {
        fuzz::check(is_clean_place(*destination));
        fuzz::check(!target.starts_with('/'));
        // The same place, reached from the destination's top.
        auto const link_place = desktop::enclosed_path(name);
        fuzz::check(link_place && !link_place->empty());
    }
}

bool is_documented_refusal(std::string const& text)
{
    return text == desktop::kUnsafeArchivePathText || text == desktop::kUnpackedSizeOverflowText
        || text == desktop::kUnpackedSizeLimitText || text.starts_with("无法读取浏览器压缩包：")
        || text.starts_with("无法解压内置 Chromium：");
}

void check_plan(platform::ZipArchive const& archive, desktop::ArchivePlan const& plan)
{
    fuzz::check(plan.entries.size() == archive.entry_count());
    fuzz::check(plan.unpacked_bytes <= desktop::kUnpackedSizeLimit);
    std::uint64_t total = 0;
    std::unordered_set<std::string> links;
    for (auto const& entry : plan.entries) {
        if (entry.kind == desktop::ArchiveEntryKind::Link)
            links.insert(entry.path);
    }
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        auto const& entry = plan.entries[i];
        fuzz::check(entry.index == i);
        auto const info = archive.entry(entry.index);
        fuzz::check(info.has_value());
        fuzz::check(desktop::enclosed_path(info->name) == entry.path);
        fuzz::check(is_clean_place(entry.path));
        fuzz::check((entry.permissions & ~mode_t { 0777 }) == 0);
        fuzz::check(entry.size == info->size);
        total += entry.size;
        std::string_view const path = entry.path;
        for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
            fuzz::check(!links.contains(std::string(path.substr(0, slash))));
        if (entry.kind == desktop::ArchiveEntryKind::Link) {
            fuzz::check(!entry.link_target.empty() && entry.link_target.size() <= 4095);
            fuzz::check(!entry.link_target.starts_with('/'));
            fuzz::check(core::is_valid_utf8(entry.link_target));
            auto const destination = desktop::enclosed_link_destination(entry.path, entry.link_target);
            fuzz::check(destination.has_value() && is_clean_place(*destination));
        } else {
            fuzz::check(entry.link_target.empty());
        }
    }
    fuzz::check(total == plan.unpacked_bytes);
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const bytes(reinterpret_cast<char const*>(data), size);
    check_resolution(bytes);

    int const raw = ::memfd_create("archive", MFD_CLOEXEC);
    fuzz::check(raw >= 0);
    core::Fd fd(raw);
    fuzz::check(::write(fd.get(), data, size) == static_cast<ssize_t>(size));
    fuzz::check(::lseek(fd.get(), 0, SEEK_SET) == 0);
    auto archive = platform::ZipArchive::open(std::move(fd));
    if (!archive)
        return 0;
    auto const plan = desktop::plan_archive(*archive);
    if (!plan) {
        fuzz::check(is_documented_refusal(plan.error()));
        return 0;
    }
    check_plan(*archive, *plan);
    return 0;
}
