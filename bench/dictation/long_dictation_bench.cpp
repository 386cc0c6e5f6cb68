// A ten-minute dictation with the fake platform (a 48 kHz microphone), the
// real stand-in worker and local rules: the stop (`finish_dictation`)
// until the text is on the clipboard and until it returns (after freeing
// the recording), and the process's memory.
//
// The ten minutes of tone are pushed in 20 ms buffers, a minute at a time,
// each minute waited for until the live task has fed it to the worker, as
// a real recording gives it the time. Before the stop the recording's last
// quarter of a second arrives; then the stop is timed. Memory: anonymous
// resident memory of this process (smaps_rollup) and malloc's heap in use
// (mallinfo2), idle after a short warm-up dictation, at the end of the
// recording, and 10 s after the stop.
//
// Needs ZORVANE_SOURCE_ROOT (set by scripts/run-benchmarks.sh) or the
// source tree this was built from, to find the stand-in.
#include <benchmark/benchmark.h>

#include "bench/dictation/process_memory.h"
#include "bench/support/load_average.h"
#include "core/sys.h"
#include "desktop/dictation/dictation_steps.h"
#include "support/dictation_fixture.h"

#include <atomic>
#include <chrono>
#include <malloc.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kRate = 48000;
constexpr int kMinutes = 10;

double mb(std::uint64_t kb)
{
    return double(kb) / 1024.0;
}

struct Reading {
    double anonymous_mb { 0 };
    double heap_mb { 0 };
};

Reading read_memory()
{
    auto const memory = bench_dictation::memory_of(::getpid());
    return {
        .anonymous_mb = memory ? mb(memory->anonymous_kb) : -1,
        .heap_mb = double(::mallinfo2().uordblks) / 1024.0 / 1024.0,
    };
}

// Waits until the live task has fed the worker what was spoken so far (all
// but the last, unfinished chunk): its audio seconds stop growing. Read
// from the status, not from the stand-in's request log, whose reading would
// itself allocate the log's whole size.
bool wait_live_caught_up(dictation_test::DictationFixture& f, double spoken_seconds)
{
    auto const deadline = Clock::now() + 120s;
    auto audio_seconds = [&] {
        auto const status = f.status();
        return status.liveAsr ? status.liveAsr->audioSeconds : 0.0;
    };
    double seen = audio_seconds();
    auto changed = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        double const now = audio_seconds();
        if (now != seen) {
            seen = now;
            changed = Clock::now();
        } else if (seen >= spoken_seconds - 5 && Clock::now() - changed > 500ms) {
            return true;
        }
    }
    return false;
}

// A short dictation, to have the worker and the allocator warmed up.
bool dictate(benchmark::State& state, dictation_test::DictationFixture& f, double seconds)
{
    if (auto started = desktop::begin_dictation(f.app.shell, *f.state, desktop::FromShortcut::Yes); !started) {
        state.SkipWithError(started.error().c_str());
        return false;
    }
    f.speak(seconds);
    if (!wait_live_caught_up(f, seconds)) {
        state.SkipWithError("the live task did not keep up");
        return false;
    }
    if (auto finished = desktop::finish_dictation(f.app.shell, *f.state, desktop::FromShortcut::Yes); !finished) {
        state.SkipWithError(finished.error().c_str());
        return false;
    }
    return true;
}

void BM_StopTenMinuteDictation(benchmark::State& state)
{
    for (auto _ : state) {
        dictation_test::DictationFixture f;
        f.worker.text("今天 天气 很好");
        f.start();
        f.give_microphone(kRate);
        if (!dictate(state, f, 2))
            return;
        std::this_thread::sleep_for(5s);
        auto const idle = read_memory();

        double stop_ms = 0;
        double finish_ms = 0;
        Reading recorded;
        {
            if (auto started = desktop::begin_dictation(f.app.shell, *f.state, desktop::FromShortcut::Yes); !started) {
                state.SkipWithError(started.error().c_str());
                return;
            }
            for (int minute = 0; minute < kMinutes; ++minute) {
                f.speak(60);
                if (!wait_live_caught_up(f, 60.0 * (minute + 1))) {
                    state.SkipWithError("the live task did not keep up");
                    return;
                }
            }
            recorded = read_memory();
            f.speak(0.25);
            auto const copies = f.app.clipboard->writes_for_testing().size();
            auto const stop_at = Clock::now();
            // The text reaches the clipboard inside the stop, which then
            // still frees the recording: a watcher notes the moment.
            std::atomic<std::int64_t> copied_after_us { -1 };
            std::jthread watcher([&](std::stop_token stop) {
                while (!stop.stop_requested()) {
                    if (f.app.clipboard->writes_for_testing().size() > copies) {
                        copied_after_us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - stop_at).count();
                        return;
                    }
                    std::this_thread::sleep_for(200us);
                }
            });
            auto finished = desktop::finish_dictation(f.app.shell, *f.state, desktop::FromShortcut::Yes);
            finish_ms = std::chrono::duration<double, std::milli>(Clock::now() - stop_at).count();
            watcher.request_stop();
            watcher.join();
            stop_ms = double(copied_after_us.load()) / 1000.0;
            if (!finished || f.app.clipboard->writes_for_testing().size() != copies + 1) {
                state.SkipWithError(finished ? "nothing on the clipboard" : finished.error().c_str());
                return;
            }
        }
        std::this_thread::sleep_for(10s);
        auto const after = read_memory();

        state.counters["stop_to_clipboard_ms"] = stop_ms;
        state.counters["whole_stop_ms"] = finish_ms;
        state.counters["idle_anon_MB"] = idle.anonymous_mb;
        state.counters["recording_anon_MB"] = recorded.anonymous_mb;
        state.counters["after_10s_anon_MB"] = after.anonymous_mb;
        state.counters["after_over_idle_MB"] = after.anonymous_mb - idle.anonymous_mb;
        state.counters["idle_heap_MB"] = idle.heap_mb;
        state.counters["after_10s_heap_MB"] = after.heap_mb;
    }
    state.SetLabel("load " + bench_figures::load_average());
}
BENCHMARK(BM_StopTenMinuteDictation)->Iterations(1)->Unit(benchmark::kMillisecond);

}

// As the application's main does.
int main(int argc, char** argv)
{
    core::sys::keep_allocator_thresholds_fixed();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
