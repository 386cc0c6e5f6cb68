// The client's memory while an idle worker floods it with replies nobody
// asked for: one health request, then the worker writes stale-id lines for
// 20 s (bench/worker/stale_line_flood.py) while no request is open. Prints
// this process's resident set every two seconds and the answer of one
// more request after the flood, with the machine's load. Figures only.
#include "bench/support/load_average.h"
#include "core/worker_manager.h"

#include <chrono>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

double resident_mb()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            in >> kb;
            return kb / 1024;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

}

int main()
{
    std::string const script = std::string(ZORVANE_SOURCE_ROOT) + "/bench/worker/stale_line_flood.py";
    core::WorkerManager worker(core::WorkerConfig::create("/usr/bin/python3", script, "/nonexistent-model", "mock"));
    fmt::print("before the first request: {:.1f} MB resident (load {})\n", resident_mb(), bench_figures::load_average());
    auto first = worker.health();
    if (!first) {
        fmt::print("first request failed: {}\n", first.error().text());
        return 1;
    }
    double peak = 0;
    for (int second = 2; second <= 24; second += 2) {
        std::this_thread::sleep_for(2s);
        double const now = resident_mb();
        peak = std::max(peak, now);
        fmt::print("{:2} s idle: {:.1f} MB resident\n", second, now);
    }
    auto after = worker.health();
    fmt::print("peak {:.1f} MB; the request after the flood: {} (load {})\n", peak, after ? "answered" : after.error().text(),
        bench_figures::load_average());
    return 0;
}
