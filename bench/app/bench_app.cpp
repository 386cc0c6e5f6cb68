// The status path inside the process: `emit_status` with a 500-entry
// history in the repository (the snapshot, the overlay decision, the JSON
// the event carries), `get_status`, and writing the snapshot alone. The
// shell is the fake one, so only our own work is timed.
#include "desktop/commands/status_commands.h"
#include "desktop/repository/repository_file.h"
#include "desktop/startup/compose_app_state.h"
#include "desktop/state/app_state.h"
#include "desktop/status/emit_status.h"
#include "platform/fake/fake_shell.h"
#include "tests/support/scratch_directory.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <fstream>

namespace {

// Members are built in declaration order and the shell's paths come from scratch, so scratch has
// to stay first. Destruction runs backwards: this handle on the state goes before the shell it was
// composed on, and the shell before the directory its paths point into.
struct AppFixture {
    test_support::ScratchDirectory scratch;
    platform::FakeShell shell;
    std::shared_ptr<desktop::AppState> state;

    AppFixture()
        : shell({ .paths = platform::AppPaths(scratch.path() / "data", scratch.path() / "cache", scratch.path() / "res", scratch.path()) })
    {
        std::filesystem::create_directories(scratch.path() / "data");
        desktop::RepositoryFile file;
        // Matches the number of entries written below, because a file may hold more history than
        // its limit keeps and BM_EmitStatus expects to count 500.
        file.settings.historyLimit = 500;
        for (int i = 0; i < 500; ++i) {
            file.history.push_back({
                .id = fmt::format("history-1700000000000-{}", i),
                .recognition = {
                    .finalText = "今天下午三点开会，讨论一下季度计划。",
                    .rawText = "嗯今天下午三点开会讨论一下那个季度计划",
                    .wasCleaned = true,
                    .language = "Chinese",
                    .source = "麦克风 · 实时",
                    .durationSeconds = 4.5,
                    .latencySeconds = 0.8,
                },
                .timestamp = 1'700'000'000'000ULL + static_cast<std::uint64_t>(i),
            });
        }
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before compose_app_state runs.
        std::ofstream(scratch.path() / "data" / desktop::kDataFileName) << *desktop::write_repository_file(file);
        state = desktop::compose_app_state(shell, { .checkout_root = "/nonexistent" });
        shell.managed_state().manage(state);
    }
};

void BM_EmitStatus(benchmark::State& bench)
{
    AppFixture f;
    std::size_t emitted = 0;
    for (auto _ : bench) {
        // The guard is taken anew in each iteration and released at its end, so locking the host
        // is part of the measured time.
        auto host = f.state->host.lock();
        desktop::emit_status(f.shell, **host);
        // The fake keeps every event; forget them now and then.
        if (++emitted % 1024 == 0)
            f.shell.clear_events();
    }
    auto events = f.shell.events_named(desktop::kStatusEvent);
    // After an iteration count that is a multiple of 1024, such as 2048, the loop has just cleared
    // the list, so an empty one is no error.
    if (!events.empty() && events.back().payload["historyCount"] != 500)
        bench.SkipWithError("the snapshot does not see the history");
}
BENCHMARK(BM_EmitStatus)->Unit(benchmark::kMicrosecond);

void BM_GetStatus(benchmark::State& bench)
{
    AppFixture f;
    for (auto _ : bench)
        benchmark::DoNotOptimize(desktop::get_status(*f.state));
}
BENCHMARK(BM_GetStatus)->Unit(benchmark::kMicrosecond);

void BM_HostStatusJson(benchmark::State& bench)
{
    AppFixture f;
    // Taken once before the loop, so that only the conversion to JSON is timed.
    auto const status = *desktop::get_status(*f.state);
    for (auto _ : bench)
        benchmark::DoNotOptimize(status.to_json());
}
BENCHMARK(BM_HostStatusJson)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
