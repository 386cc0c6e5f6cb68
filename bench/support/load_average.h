// The machine's load average as /proc/loadavg has it ("1.02 0.87 0.65":
// one, five and fifteen minutes), printed beside figures taken on a shared
// machine. Empty when it cannot be read. Any thread.
#pragma once

#include <fstream>
#include <string>

namespace bench_figures {

inline std::string load_average()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(in >> one >> five >> fifteen))
        return {};
    return one + " " + five + " " + fifteen;
}

}
