#include "desktop/repository/data_file_temporaries.h"

#include "core/sys.h"
#include "desktop/repository/repository_file.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <sys/stat.h>

namespace desktop {

namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";

// Decimal digits only, the whole text, within `limit`.
std::optional<std::uint64_t> digits_value(std::string_view text, std::uint64_t limit)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size() || value > limit)
        return std::nullopt;
    return value;
}

// A pid the system still knows: running, stopped or not yet reaped, ours
// or another user's.
bool process_exists(pid_t pid)
{
    auto signalled = core::sys::kill(pid, 0);
    return signalled || signalled.error().code() != ESRCH;
}

}

std::string data_file_temporary_path(std::string_view data_file, pid_t pid, std::uint64_t write_id)
{
    return fmt::format("{}{}{}-{}", data_file, kTemporaryInfix, pid, write_id);
}

std::optional<pid_t> temporary_writer_pid(std::string_view data_file_name, std::string_view name)
{
    if (!name.starts_with(data_file_name) || !name.substr(data_file_name.size()).starts_with(kTemporaryInfix))
        return std::nullopt;
    auto const rest = name.substr(data_file_name.size() + kTemporaryInfix.size());
    auto const dash = rest.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    auto const pid = digits_value(rest.substr(0, dash), std::uint64_t(std::numeric_limits<pid_t>::max()));
    auto const write_id = digits_value(rest.substr(dash + 1), std::numeric_limits<std::uint64_t>::max());
    if (!pid || !write_id || *pid == 0)
        return std::nullopt;
    return pid_t(*pid);
}

StaleTemporaries remove_stale_temporaries(std::filesystem::path const& directory)
{
    StaleTemporaries result;
    auto opened = core::sys::open(directory.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!opened)
        return result;
    auto names = core::sys::directory_entries(opened->get());
    if (!names)
        return result;
    for (auto const& name : *names) {
        auto const pid = temporary_writer_pid(kDataFileName, name);
        if (!pid)
            continue;
        // Only what a commit creates: a regular file, not a link to one.
        auto status = core::sys::fstatat(opened->get(), name, AT_SYMLINK_NOFOLLOW);
        if (!status || !S_ISREG(status->st_mode))
            continue;
        if (process_exists(*pid)) {
            ++result.kept;
            continue;
        }
        if (core::sys::unlinkat(opened->get(), name, 0))
            ++result.removed;
    }
    return result;
}

}
