// What tests ask about processes and threads: where the checkout is,
// whether a process has ended, how many of this process's threads carry a
// name. Read from /proc; any thread.
#pragma once

#include "core/child_process.h"
#include "support/file_contents.h"
#include "support/source_root.h"
#include "support/wait_until.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace test_support {

// A process that has ended but is not reaped shows state Z; a reaped one
// has no entry at all.
inline bool process_has_ended(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
    if (stat.empty())
        return true;
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

inline bool wait_until_ended(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    return wait_until([&] { return process_has_ended(pid); }, limit);
}

// The pid of a process that has run and been reaped, as a file's writer
// that has ended; 0 when none could be started.
inline pid_t ended_process_pid()
{
    auto child = core::ChildProcess::spawn({ .program = "/bin/true", .stdin_mode = core::Stdio::Discarded, .stdout_mode = core::Stdio::Discarded });
    if (!child || !child->wait())
        return 0;
    return child->pid();
}

// Calls `visit(pid, state, directory)` for each child of this process,
// with its state letter and its directory under /proc.
template<typename Visit>
void for_each_child(Visit&& visit)
{
    std::string const parent = std::to_string(::getpid());
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        auto const name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto stat = read_file(entry.path() / "stat");
        if (!stat)
            continue;
        auto close = stat->rfind(')');
        if (close == std::string::npos || close + 4 >= stat->size())
            continue;
        // After ")": " <state> <ppid> ...".
        auto fields = std::string_view(*stat).substr(close + 2);
        auto space = fields.find(' ', 2);
        if (fields.substr(2, space - 2) == parent)
            visit(static_cast<pid_t>(std::stol(name)), fields[0], entry.path());
    }
}

// Children of this process that have ended and were never reaped.
inline int zombie_children()
{
    int count = 0;
    for_each_child([&](pid_t, char state, std::filesystem::path const&) {
        if (state == 'Z')
            ++count;
    });
    return count;
}

// The running children of this process whose command line holds `part`,
// read from /proc: a `pgrep -f` run through a shell would also find the
// shell, whose own command line holds the pattern.
inline std::vector<pid_t> running_children_with(std::string_view part)
{
    std::vector<pid_t> found;
    for_each_child([&](pid_t pid, char state, std::filesystem::path const& directory) {
        if (state == 'Z')
            return;
        if (read_file(directory / "cmdline").value_or("").find(part) != std::string::npos)
            found.push_back(pid);
    });
    return found;
}

// Threads of this process whose OS name (at most 15 bytes) is `os_name`.
inline int threads_named(std::string const& os_name)
{
    int count = 0;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (read_file(task.path() / "comm") == os_name + "\n")
            ++count;
    }
    return count;
}

}
