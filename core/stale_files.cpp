/*
 * Cleans one directory of files left by ended processes. The caller's callback turns each name
 * into a pid; the entry must then be a regular file, pass the owner test and have no live writer
 * before it is unlinked. Failures are not reported and only leave entries out of both counts.
 */
#include "core/stale_files.h"

#include "core/sys.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

namespace core {

std::optional<std::uint64_t> decimal_digits_value(std::string_view text, std::uint64_t limit)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With a limit of 100, "100" passes, while "101", "12a" and a number too big for 64 bits give
    // none.
    if (error != std::errc {} || end != text.data() + text.size() || value > limit)
        return std::nullopt;
    return value;
}

bool process_exists(pid_t pid)
{
    auto signalled = sys::kill(pid, 0);
    // Signal 0 only probes; EPERM still proves that the process exists.
    return signalled || signalled.error().code() != ESRCH;
}

StaleFiles remove_files_of_ended_processes(std::filesystem::path const& directory, WriterOfName const& writer_of, StaleFileOwner owner)
{
    StaleFiles result;
    auto opened = sys::open(directory.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!opened)
        return result;
    auto names = sys::directory_entries(opened->get());
    if (!names)
        return result;
    uid_t const user = sys::geteuid();
    for (auto const& name : *names) {
        auto const pid = writer_of(name);
        // kill gives zero and negative pids group meanings, so only positive ones reach the probe.
        if (!pid || *pid <= 0)
            continue;
        auto status = sys::fstatat(opened->get(), name, AT_SYMLINK_NOFOLLOW);
        if (!status || !S_ISREG(status->st_mode))
            continue;
        if (owner == StaleFileOwner::ThisUser && status->st_uid != user)
            continue;
        if (process_exists(*pid)) {
            ++result.kept;
            continue;
        }
        // unlinkat never follows a link: an entry swapped for one since the
        // look goes as the link, and its target stays.
        if (sys::unlinkat(opened->get(), name, 0))
            ++result.removed;
    }
    return result;
}

}
