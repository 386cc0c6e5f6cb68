// The start-up's look for recordings that killed runs left behind
// (remove_stale_recordings), on the main thread before the first status:
// a temporary directory with many entries of other programs, and a few
// recordings of processes that have ended. Each round puts those back
// before it is timed.
#include "desktop/audio/recording_path.h"

#include "support/file_contents.h"
#include "support/process_watch.h"
#include "support/scratch_directory.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>

namespace {

// range(0): entries of other programs; range(1): recordings of ended runs.
void BM_RemoveStaleRecordings(benchmark::State& state)
{
    test_support::ScratchDirectory scratch;
    auto const temp = scratch.path();
    for (std::int64_t i = 0; i < state.range(0); ++i)
        test_support::write_file(temp / fmt::format("other-program-{}.tmp", i), "");
    pid_t const ended = test_support::ended_process_pid();
    if (ended <= 0)
        std::abort();
    for (auto _ : state) {
        state.PauseTiming();
        for (std::int64_t i = 0; i < state.range(1); ++i)
            test_support::write_file(temp / fmt::format("zorvane-recording-{}-1765000000000000000-{}.wav", ended, i), "RIFF");
        state.ResumeTiming();
        auto const removed = desktop::remove_stale_recordings(temp);
        if (removed.removed != std::size_t(state.range(1)))
            state.SkipWithError("not every stale recording was removed");
    }
}
BENCHMARK(BM_RemoveStaleRecordings)
    ->ArgNames({ "other_entries", "stale" })
    ->Args({ 100, 0 })
    ->Args({ 100, 3 })
    ->Args({ 10'000, 3 })
    ->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
