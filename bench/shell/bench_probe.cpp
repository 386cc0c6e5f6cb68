#include "bench_probe.h"

#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

std::int64_t parent_of(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses; fields resume
    // after its last ')'.
    auto const close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    std::int64_t parent = -1;
    rest >> state >> parent;
    return parent;
}

// The first "<key>:" line of a /proc file, in KiB; 0 when there is none.
std::int64_t kb_field(std::string const& path, std::string const& key)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(key.size()));
    }
    return 0;
}

}

std::int64_t realtime_ns()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

Memory memory_of(int pid)
{
    auto const proc = "/proc/" + std::to_string(pid);
    return { kb_field(proc + "/status", "VmRSS:"), kb_field(proc + "/smaps_rollup", "Pss:") };
}

Memory memory_with_children()
{
    std::map<int, std::int64_t> parents;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            int const pid = std::atoi(entry->d_name);
            if (pid > 0)
                parents[pid] = parent_of(pid);
        }
        closedir(proc);
    }
    std::vector<int> family { getpid() };
    Memory total;
    for (size_t i = 0; i < family.size(); ++i) {
        auto const one = memory_of(family[i]);
        total.rss_kb += one.rss_kb;
        total.pss_kb += one.pss_kb;
        for (auto const& [pid, parent] : parents) {
            if (parent == family[i])
                family.push_back(pid);
        }
    }
    return total;
}

void print_first_message(std::int64_t at_ns, Memory memory)
{
    std::printf("first_message_ns=%lld rss_kb=%lld pss_kb=%lld\n", static_cast<long long>(at_ns), static_cast<long long>(memory.rss_kb),
        static_cast<long long>(memory.pss_kb));
    std::fflush(stdout);
}

void print_first_message()
{
    auto const now = realtime_ns();
    print_first_message(now, memory_with_children());
}

void print_round_trip(double mean_ms)
{
    std::printf("round_trip_ms=%.4f\n", mean_ms);
    std::fflush(stdout);
}

}
