// What the shell benchmarks measure at the moment the page's first message
// arrives: the wall clock (compared with the launch time by bench/shell.sh)
// and the memory of this process together with the WebKit processes it
// started, twice: the sum of VmRSS (a library page mapped by three
// processes counts three times) and the sum of Pss from smaps_rollup (each
// shared page split between the processes that map it, so the family's
// sum counts it once). Printed as one line the script parses:
//   first_message_ns=<CLOCK_REALTIME ns> rss_kb=<sum of VmRSS> pss_kb=<sum of Pss>
// Any thread; reads /proc.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct Memory {
    std::int64_t rss_kb { 0 };
    std::int64_t pss_kb { 0 };

    Memory operator-(Memory const& other) const { return { rss_kb - other.rss_kb, pss_kb - other.pss_kb }; }
};

std::int64_t realtime_ns();
// One process (0 when it is gone or unreadable).
Memory memory_of(int pid);
// This process and all its descendants.
Memory memory_with_children();
void print_first_message(std::int64_t at_ns, Memory memory);
void print_first_message();
void print_round_trip(double mean_ms);

}
