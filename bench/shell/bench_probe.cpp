/*
 * Measures a process, or a process with its descendants, and prints the results as single lines on
 * stdout. Memory, parentage, names and tick-based CPU time are parsed from text under /proc, while
 * the two nanosecond readings come from system clocks. The family figures first take a list from
 * family_of and then query its members one by one, so a process that exits in between adds zero.
 * Nothing is kept from one call to the next.
 */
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

// The fields of /proc/<pid>/stat after the command name, which may hold
// spaces and parentheses: they resume after its last ')'. The first is
// field 3 (the state); empty when the process is gone.
std::vector<std::string> stat_fields(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto const close = text.rfind(')');
    if (close == std::string::npos)
        return {};
    // Skips the parenthesis and the space after it: "42 (a b) S 1" leaves "S 1", so index 0 holds
    // field 3.
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

std::int64_t stat_number(std::vector<std::string> const& fields, std::size_t field)
{
    // Field 4 is index 1. An empty list, or a line that is too short, gives 0 instead of reading
    // past the end.
    return field - 3 < fields.size() ? std::stoll(fields[field - 3]) : 0;
}

std::int64_t parent_of(int pid)
{
    auto const fields = stat_fields(pid);
    // No process has the id -1, so one that vanished during the scan is nobody's child.
    return fields.empty() ? -1 : stat_number(fields, 4);
}

// The first "<key>:" line of a /proc file, in KiB; 0 when there is none.
std::int64_t kb_field(std::string const& path, std::string const& key)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // Matches at the start of the line only. The colon in the key keeps "Pss:" from matching
        // "Pss_Anon:", and stoll skips the blanks before the number and stops at the unit.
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

PssParts pss_parts_of(int pid)
{
    auto const rollup = "/proc/" + std::to_string(pid) + "/smaps_rollup";
    return { kb_field(rollup, "Pss_Anon:"), kb_field(rollup, "Pss_File:"), kb_field(rollup, "Pss_Shmem:") };
}

std::vector<int> family_of(int pid)
{
    std::map<int, std::int64_t> parents;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            // Names that don't start with a number, such as "self", turn into 0 and are skipped.
            int const child = std::atoi(entry->d_name);
            if (child > 0)
                parents[child] = parent_of(child);
        }
        closedir(proc);
    }
    std::vector<int> family { pid };
    // The list grows while it is walked, so it is indexed: push_back may invalidate iterators. If
    // 10 started 11 and 12, and 11 started 13, the result is 10, 11, 12, 13.
    for (size_t i = 0; i < family.size(); ++i) {
        for (auto const& [child, parent] : parents) {
            if (parent == family[i])
                family.push_back(child);
        }
    }
    return family;
}

Memory memory_of_family(int pid)
{
    Memory total;
    for (int member : family_of(pid)) {
        auto const one = memory_of(member);
        total.rss_kb += one.rss_kb;
        total.pss_kb += one.pss_kb;
    }
    return total;
}

Memory memory_with_children()
{
    return memory_of_family(getpid());
}

std::int64_t cpu_ms_of(int pid)
{
    auto const fields = stat_fields(pid);
    // utime, stime, cutime, cstime: fields 14 to 17, in clock ticks.
    std::int64_t ticks = 0;
    for (std::size_t field = 14; field <= 17; ++field)
        ticks += stat_number(fields, field);
    // Multiplying first keeps the fraction of a second: 7 ticks at 100 per second give 70 ms,
    // where dividing first would give 0.
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

std::int64_t cpu_ns_of(int pid)
{
    clockid_t clock {};
    timespec now {};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0)
        return -1;
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t cpu_ms_of_family(int pid)
{
    std::int64_t total = 0;
    for (int member : family_of(pid))
        total += cpu_ms_of(member);
    return total;
}

std::string command_of(int pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

int web_process_of(int pid)
{
    for (int member : family_of(pid)) {
        // The kernel's 15-byte limit cuts the last letter off "WebKitWebProcess", so the full name
        // would never match.
        if (command_of(member).starts_with("WebKitWebProces"))
            return member;
    }
    return 0;
}

void print_first_message(std::int64_t at_ns, Memory memory)
{
    std::printf("first_message_ns=%lld rss_kb=%lld pss_kb=%lld\n", static_cast<long long>(at_ns), static_cast<long long>(memory.rss_kb),
        static_cast<long long>(memory.pss_kb));
    std::fflush(stdout);
}

void print_first_message()
{
    // Read before the memory, so the walk through /proc doesn't delay the reported time.
    auto const now = realtime_ns();
    print_first_message(now, memory_with_children());
}

void print_round_trip(double mean_ms)
{
    std::printf("round_trip_ms=%.4f\n", mean_ms);
    std::fflush(stdout);
}

}
