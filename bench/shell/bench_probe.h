// What the shell benchmarks measure at the moment the page's first message
// arrives: the wall clock (compared with the launch time by bench/shell.sh)
// and the memory of this process together with the WebKit processes it
// started, twice: the sum of VmRSS (a library page mapped by three
// processes counts three times) and the sum of Pss from smaps_rollup (each
// shared page split between the processes that map it, so the family's
// sum counts it once). Printed as one line the script parses:
//   first_message_ns=<CLOCK_REALTIME ns> rss_kb=<sum of VmRSS> pss_kb=<sum of Pss>
// Also the CPU time of a process family, for the drawing benchmarks.
// Any thread; reads /proc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Memory {
    std::int64_t rss_kb { 0 };
    std::int64_t pss_kb { 0 };

    Memory operator-(Memory const& other) const { return { rss_kb - other.rss_kb, pss_kb - other.pss_kb }; }
};

// Where a process's Pss lies (smaps_rollup): its own anonymous memory,
// the files it maps (libraries, fonts: the page cache, which the kernel can
// take back) and shared memory (WebKit's backing stores).
struct PssParts {
    std::int64_t anon_kb { 0 };
    std::int64_t file_kb { 0 };
    std::int64_t shmem_kb { 0 };
};

std::int64_t realtime_ns();
// One process (0 when it is gone or unreadable).
Memory memory_of(int pid);
PssParts pss_parts_of(int pid);
// `pid` and all its descendants, `pid` first.
std::vector<int> family_of(int pid);
Memory memory_of_family(int pid);
// This process and all its descendants.
Memory memory_with_children();
// User and system time of one process, with that of its reaped children,
// in milliseconds (clock-tick resolution; 0 when it is gone).
std::int64_t cpu_ms_of(int pid);
std::int64_t cpu_ms_of_family(int pid);
// The same from the process's CPU-time clock, all its threads together
// (those that have ended included), in nanoseconds; -1 when it is gone.
// Switches of a few tens of milliseconds need more than the clock tick.
std::int64_t cpu_ns_of(int pid);
// The process's name as the kernel keeps it (its first 15 bytes).
std::string command_of(int pid);
// WebKit's web process among `pid` and its descendants; 0 when there is none.
int web_process_of(int pid);
void print_first_message(std::int64_t at_ns, Memory memory);
void print_first_message();
void print_round_trip(double mean_ms);

}
