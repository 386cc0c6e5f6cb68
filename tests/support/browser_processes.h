// The processes whose command line mentions a text (a browser's profile
// directory), found through /proc, and ending them by pid: how the
// browser tests check that nothing outlived a shutdown and clear away what
// a failed test left behind. Any thread.
#pragma once

#include "support/file_contents.h"
#include "support/wait_until.h"

#include <chrono>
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

inline std::vector<pid_t> processes_mentioning(std::string_view text)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/proc", error)) {
        auto const name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto const command_line = read_file(entry.path() / "cmdline");
        if (command_line && command_line->find(text) != std::string::npos)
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

inline void kill_processes_mentioning(std::string_view text)
{
    for (pid_t pid : processes_mentioning(text)) {
        if (pid != ::getpid())
            ::kill(pid, SIGKILL);
    }
}

}
