// The processes whose command line mentions a text (a browser's profile
// directory), or whose environment does (a scratch directory the XDG
// variables point into), found through /proc, and ending them by pid: how
// the browser tests check that nothing outlived a shutdown and clear away
// what a failed test left behind, and how a scratch home ends what was
// started with it. Any thread.
#pragma once

#include "support/file_contents.h"
#include "support/process_watch.h"
#include "support/wait_until.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace test_support {

enum class ProcessText : std::uint8_t {
    CommandLine,
    Environment,
};

inline std::vector<pid_t> processes_mentioning(std::string_view text, ProcessText where = ProcessText::CommandLine)
{
    char const* const file = where == ProcessText::CommandLine ? "cmdline" : "environ";
    std::vector<pid_t> found;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/proc", error)) {
        auto const name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto const contents = read_file(entry.path() / file);
        if (contents && contents->find(text) != std::string::npos)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// Waits up to `wait` for no such process to be left.
inline std::vector<pid_t> processes_left_mentioning(std::string_view text, std::chrono::milliseconds wait)
{
    std::vector<pid_t> found;
    (void)wait_until([&] {
        found = processes_mentioning(text);
        return found.empty();
    }, wait);
    return found;
}

// The processes it found and signalled (this process excepted).
inline std::vector<pid_t> kill_processes_mentioning(std::string_view text, ProcessText where = ProcessText::CommandLine)
{
    std::vector<pid_t> killed;
    for (pid_t pid : processes_mentioning(text, where)) {
        if (pid != ::getpid() && ::kill(pid, SIGKILL) == 0)
            killed.push_back(pid);
    }
    return killed;
}

// Kills them and waits until each has ended: one that has ended writes
// nothing more, also while it waits to be reaped.
inline void end_processes_mentioning(std::string_view text, ProcessText where = ProcessText::CommandLine)
{
    for (pid_t pid : kill_processes_mentioning(text, where))
        (void)wait_until_ended(pid);
}

}
