// The memory of the application and of the processes it started, as the
// kernel counts it in /proc/<pid>/smaps_rollup: the resident set (Rss),
// the proportional share (Pss: shared pages divided among their users)
// and the anonymous part of each (the heap, where a recording's samples
// live). The application's descendants are found through their parent
// links and sorted by what they are: WebKit's web processes (one or more
// for the two windows), its network process, and the recognition worker.
// Any thread; a process that is gone between the listing and the reading
// counts as nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench_dictation {

struct Memory {
    std::uint64_t rss_kb { 0 };
    std::uint64_t pss_kb { 0 };
    std::uint64_t anonymous_kb { 0 };
    std::uint64_t pss_anon_kb { 0 };
    // What malloc has handed out and not taken back (mallinfo2), known
    // for this process only: 0 for the others.
    std::uint64_t heap_in_use_kb { 0 };
    int processes { 0 };

    Memory& operator+=(Memory const& other)
    {
        rss_kb += other.rss_kb;
        pss_kb += other.pss_kb;
        anonymous_kb += other.anonymous_kb;
        pss_anon_kb += other.pss_anon_kb;
        heap_in_use_kb += other.heap_in_use_kb;
        processes += other.processes;
        return *this;
    }
};

inline std::optional<Memory> memory_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    if (!in)
        return std::nullopt;
    Memory memory { .processes = 1 };
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kb = 0;
        if (!(fields >> key >> kb))
            continue;
        if (key == "Rss:")
            memory.rss_kb = kb;
        else if (key == "Pss:")
            memory.pss_kb = kb;
        else if (key == "Anonymous:")
            memory.anonymous_kb = kb;
        else if (key == "Pss_Anon:")
            memory.pss_anon_kb = kb;
    }
    return memory;
}

enum class Role {
    App,
    WebProcess,
    NetworkProcess,
    Worker,
};

inline char const* role_name(Role role)
{
    switch (role) {
    case Role::App:
        return "app";
    case Role::WebProcess:
        return "web";
    case Role::NetworkProcess:
        return "network";
    case Role::Worker:
        return "worker";
    }
    return "";
}

using MemoryByRole = std::map<Role, Memory>;

namespace detail {

inline std::string read_first_line(std::filesystem::path const& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The parent's pid from /proc/<pid>/stat, whose second field (the name,
// in parentheses) may hold spaces.
inline std::optional<pid_t> parent_of(std::filesystem::path const& proc_dir)
{
    auto const stat = read_first_line(proc_dir / "stat");
    auto const close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (!(rest >> state >> parent))
        return std::nullopt;
    return parent;
}

inline std::optional<Role> role_of(std::filesystem::path const& proc_dir)
{
    auto const name = read_first_line(proc_dir / "comm");
    if (name.starts_with("WebKitWebProces"))
        return Role::WebProcess;
    if (name.starts_with("WebKitNetworkPr"))
        return Role::NetworkProcess;
    std::ifstream in(proc_dir / "cmdline", std::ios::binary);
    std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (command.find("zorvane_worker.py") != std::string::npos)
        return Role::Worker;
    return std::nullopt;
}

}

// The application `app` and its descendants of a known role, each role
// summed over its processes (helpers such as bwrap, sh or espeak-ng are
// left out).
inline MemoryByRole memory_by_role(pid_t app)
{
    std::map<pid_t, pid_t> parents;
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        auto const name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (auto parent = detail::parent_of(entry.path()))
            parents[pid_t(std::stoi(name))] = *parent;
    }
    auto descends = [&](pid_t pid) {
        for (int depth = 0; depth < 16; ++depth) {
            auto it = parents.find(pid);
            if (it == parents.end() || it->second <= 1)
                return false;
            if (it->second == app)
                return true;
            pid = it->second;
        }
        return false;
    };

    MemoryByRole found;
    if (auto own = memory_of(app))
        found[Role::App] += *own;
    for (auto const& [pid, parent] : parents) {
        if (!descends(pid))
            continue;
        auto const role = detail::role_of("/proc/" + std::to_string(pid));
        if (!role)
            continue;
        if (auto memory = memory_of(pid))
            found[*role] += *memory;
    }
    return found;
}

}
