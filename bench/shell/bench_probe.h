// What the shell benchmarks measure at the moment the page's first message
// arrives: the wall clock (compared with the launch time by bench/shell.sh)
// and the resident memory of this process together with the WebKit
// processes it started. Printed as one line the script parses:
//   first_message_ns=<CLOCK_REALTIME ns> rss_kb=<sum of VmRSS>
// Any thread; reads /proc.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

std::int64_t realtime_ns();
// This process and all its descendants.
std::int64_t resident_kb_with_children();
void print_first_message();
void print_round_trip(double mean_ms);

}
