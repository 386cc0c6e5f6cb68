// The dictation steps' own cost, over the fake platform (microphone,
// clipboard, keys), the real stand-in worker and the local-rules refiner:
//   - the stop of a live dictation (`finish_dictation`) until the text is
//     on the clipboard, less one bare worker round trip ("health", timed
//     after each dictation) for every exchange the stop had with the
//     worker (the last chunk and `stream_finish`);
//   - the start (`begin_dictation`) with the worker running and the model
//     loaded, until the capture is stored, less a round trip for each of
//     its exchanges (the health check and the live stream's start).
// 50 dictations each; the median, the 90th percentile and the maximum in
// milliseconds. Needs ZORVANE_SOURCE_ROOT (set by scripts/run-benchmarks.sh
// or the source tree this was built from to find the stand-in.
#include <benchmark/benchmark.h>

#include "desktop/dictation/dictation_steps.h"
#include "support/dictation_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDictations = 50;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void report(benchmark::State& state, std::string const& name, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::ranges::sort(samples);
    state.counters[name + "_median_ms"] = samples[samples.size() / 2];
    state.counters[name + "_p90_ms"] = samples[samples.size() * 9 / 10];
    state.counters[name + "_max_ms"] = samples.back();
}

// Waits until the live task has fed the worker at least once more.
bool wait_fed(dictation_test::DictationFixture& f, std::size_t before)
{
    auto const deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        if (f.worker.request_lines().size() > before)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void BM_DictationSteps(benchmark::State& state)
{
    for (auto _ : state) {
        dictation_test::DictationFixture f;
        f.worker.text("今天 天气 很好");
        f.start();
        f.give_microphone();
        auto const worker = (*f.state->host.lock())->worker_manager;
        std::vector<double> starts, stops, round_trips, stop_overheads, start_overheads;
        for (int i = 0; i < kDictations; ++i) {
            auto const start_exchanges_before = f.worker.request_lines().size();
            auto const started_at = Clock::now();
            auto started = desktop::begin_dictation(f.app.shell, *f.state, desktop::FromShortcut::Yes);
            auto const started_in = Clock::now() - started_at;
            if (!started) {
                state.SkipWithError(started.error().c_str());
                return;
            }
            auto const start_exchanges = f.worker.request_lines().size() - start_exchanges_before;
            auto const requests = f.worker.request_lines().size();
            f.speak(0.5);
            if (!wait_fed(f, requests)) {
                state.SkipWithError("the live task fed nothing");
                return;
            }
            auto const copies = f.app.clipboard->writes_for_testing().size();
            auto const exchanges_before = f.worker.request_lines().size();
            auto const stop_at = Clock::now();
            auto finished = desktop::finish_dictation(f.app.shell, *f.state, desktop::FromShortcut::Yes);
            auto const stopped_in = Clock::now() - stop_at;
            if (!finished || f.app.clipboard->writes_for_testing().size() != copies + 1) {
                state.SkipWithError(finished ? "nothing on the clipboard" : finished.error().c_str());
                return;
            }
            auto const exchanges = f.worker.request_lines().size() - exchanges_before;
            stops.push_back(milliseconds(stopped_in));
            auto const health_at = Clock::now();
            (void)worker->health();
            auto const round_trip = milliseconds(Clock::now() - health_at);
            round_trips.push_back(round_trip);
            if (i > 0) { // the first one loads the model
                starts.push_back(milliseconds(started_in));
                start_overheads.push_back(milliseconds(started_in) - double(start_exchanges) * round_trip);
            }
            stop_overheads.push_back(milliseconds(stopped_in) - double(exchanges) * round_trip);
        }
        report(state, "stop", stops);
        report(state, "start", starts);
        report(state, "worker_round_trip", round_trips);
        report(state, "stop_overhead", stop_overheads);
        report(state, "start_overhead", start_overheads);
    }
}
BENCHMARK(BM_DictationSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
