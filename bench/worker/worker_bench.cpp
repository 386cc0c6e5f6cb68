// The "health" round trip through the real pipes to the stand-in worker:
// request written, reply read by the reader thread, validated and read
// into its record. The worker is started once, outside the timing. Each
// iteration is timed on its own so that the median and the 99th
// percentile can be reported beside the mean.
#include "core/worker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

std::filesystem::path worker_script()
{
    char const* script = std::getenv("ZORVANE_WORKER_SCRIPT");
    if (script && *script)
        return script;
    return std::filesystem::path(ZORVANE_SOURCE_ROOT) / "services/asr-worker/zorvane_worker.py";
}

void BM_HealthRoundTrip(benchmark::State& state)
{
    core::WorkerManager worker(core::WorkerConfig::create("/usr/bin/python3", worker_script(), "/nonexistent-model", "mock"));
    if (auto started = worker.health(); !started) {
        state.SkipWithError(started.error().text().c_str());
        return;
    }
    std::vector<double> microseconds;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto health = worker.health();
        auto took = std::chrono::steady_clock::now() - start;
        if (!health) {
            state.SkipWithError(health.error().text().c_str());
            return;
        }
        benchmark::DoNotOptimize(health->worker_ready);
        microseconds.push_back(std::chrono::duration<double, std::micro>(took).count());
    }
    if (microseconds.empty())
        return;
    std::sort(microseconds.begin(), microseconds.end());
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    state.counters["p99_us"] = microseconds[microseconds.size() * 99 / 100];
}
BENCHMARK(BM_HealthRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}

BENCHMARK_MAIN();
