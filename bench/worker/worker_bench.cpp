// The "health" round trip through the real pipes to the stand-in worker,
// against its floor: the same request line sent to a bare python3
// JSON-lines echo (bench/worker/json_lines_echo.py), written and read back
// on the calling thread.
//
// Three paths take turns in every iteration, so that all of them see the
// same state of the machine:
//   client    WorkerManager::health(): request line written, reply read by
//             the reader thread, handed over the event queue, validated and
//             read into its record;
//   stand-in  the same request line written to a second stand-in worker and
//             its reply read on the calling thread: the worker's own share;
//   echo      the floor.
// Each round trip is timed on its own; the medians and 99th percentiles
// are reported with the ratios to the floor. The processes are started
// once, outside the timing.
#include "core/child_process.h"
#include "core/child_process_io.h"
#include "core/protocol.h"
#include "core/worker_manager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char const* kPython = "/usr/bin/python3";
std::filesystem::path const kSourceRoot = ZORVANE_SOURCE_ROOT;

std::filesystem::path worker_script()
{
    char const* script = std::getenv("ZORVANE_WORKER_SCRIPT");
    if (script && *script)
        return script;
    return kSourceRoot / "services/asr-worker/zorvane_worker.py";
}

// A python3 program on two pipes, spoken to one line at a time from the
// calling thread with no reader thread in between.
class LinePeer {
public:
    static std::optional<LinePeer> start(std::vector<std::string> arguments)
    {
        auto child = core::ChildProcess::spawn({ .program = kPython, .arguments = std::move(arguments) });
        if (!child)
            return std::nullopt;
        core::Fd input = child->take_stdin();
        core::Fd output = child->take_stdout();
        return LinePeer(std::move(*child), std::move(input), std::move(output));
    }

    // The reply line, or nothing when the exchange broke.
    std::optional<std::string> exchange(std::string_view line)
    {
        if (!core::write_all_before(m_input, line, Clock::now() + std::chrono::seconds(10)))
            return std::nullopt;
        auto reply = m_output.read_line();
        if (!reply || reply->kind != core::LineRead::Kind::Line)
            return std::nullopt;
        return std::move(reply->line);
    }

private:
    LinePeer(core::ChildProcess child, core::Fd input, core::Fd output)
        : m_child(std::move(child))
        , m_input(std::move(input))
        , m_output(std::move(output))
    {
    }

    // Going away kills and reaps the child.
    core::ChildProcess m_child;
    core::Fd m_input;
    core::LineReader m_output;
};

class Samples {
public:
    void add(Clock::duration took) { m_microseconds.push_back(std::chrono::duration<double, std::micro>(took).count()); }
    double percentile(std::size_t percent)
    {
        std::sort(m_microseconds.begin(), m_microseconds.end());
        return m_microseconds[m_microseconds.size() * percent / 100];
    }
    bool empty() const { return m_microseconds.empty(); }

private:
    std::vector<double> m_microseconds;
};

void BM_HealthAgainstEchoFloor(benchmark::State& state)
{
    core::WorkerManager client(core::WorkerConfig::create(kPython, worker_script(), "/nonexistent-model", "mock"));
    auto standin = LinePeer::start({ worker_script().string(), "--engine", "mock", "--model", "/nonexistent-model", "--log-level", "WARNING" });
    auto echo = LinePeer::start({ (kSourceRoot / "bench/worker/json_lines_echo.py").string() });
    auto const line = core::write_request_line({ .id = core::request_id(1), .method = "health" });
    if (auto started = client.health(); !started || !standin || !echo || !line) {
        state.SkipWithError("could not start the worker, the stand-in or the echo");
        return;
    }
    if (!standin->exchange(*line) || !echo->exchange(*line)) {
        state.SkipWithError("the stand-in or the echo did not answer");
        return;
    }

    Samples client_samples;
    Samples standin_samples;
    Samples echo_samples;
    for (auto _ : state) {
        auto start = Clock::now();
        auto health = client.health();
        auto after_client = Clock::now();
        auto raw = standin->exchange(*line);
        auto after_standin = Clock::now();
        auto echoed = echo->exchange(*line);
        auto after_echo = Clock::now();
        if (!health || !raw || !echoed) {
            state.SkipWithError(health ? "the stand-in or the echo broke off" : health.error().text().c_str());
            return;
        }
        benchmark::DoNotOptimize(health->worker_ready);
        client_samples.add(after_client - start);
        standin_samples.add(after_standin - after_client);
        echo_samples.add(after_echo - after_standin);
        state.SetIterationTime(std::chrono::duration<double>(after_client - start).count());
    }
    if (client_samples.empty())
        return;
    double const floor = echo_samples.percentile(50);
    state.counters["client_median_us"] = client_samples.percentile(50);
    state.counters["client_p99_us"] = client_samples.percentile(99);
    state.counters["standin_median_us"] = standin_samples.percentile(50);
    // What the client adds to the worker's own share: the hop through the
    // reader thread, reading the reply, building the request and the record.
    state.counters["client_share_us"] = client_samples.percentile(50) - standin_samples.percentile(50);
    state.counters["echo_floor_median_us"] = floor;
    state.counters["echo_floor_p99_us"] = echo_samples.percentile(99);
    state.counters["client_to_floor"] = client_samples.percentile(50) / floor;
    state.counters["standin_to_floor"] = standin_samples.percentile(50) / floor;
}
BENCHMARK(BM_HealthAgainstEchoFloor)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);

}

BENCHMARK_MAIN();
