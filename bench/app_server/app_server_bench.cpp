// The app-server refiner's own cost.
//
// BM_RefinementTurnAgainstFake: one whole refinement (thread/start,
// turn/start, the wait for turn/completed, thread/unsubscribe) against the
// python fake app-server, which answers at once; the child is started once,
// outside the timing. Besides the wall time of a turn (mostly the fake's
// interpreter and the pipe hops) it reports our own CPU time per turn, the
// caller's and the reader thread's together (RUSAGE_SELF counts no child):
// what the client itself spends on a turn.
//
// BM_RealProgramStartup: the real Codex program from its spawn to an
// initialised connection (`initialize` answered, `initialized` sent),
// through the npm launcher and through the platform binary directly.
#include "desktop/refinement/app_server/codex_app_server_refiner.h"
#include "support/fake_model_api.h"
#include "support/scratch_directory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;
using desktop::CodexAppServerRefiner;

// User plus system time of all threads since the process began, so a cost is the difference
// between two calls.
double cpu_seconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Sorts the caller's samples in place and reads both figures by index. With 1000 samples these are
// 500 and 990; with 8 they are 4 and 7, so there the p99 is simply the slowest one. The division
// rounds down, which keeps the index inside the list, but an empty list has to leave early.
void report(benchmark::State& state, std::vector<double>& microseconds)
{
    if (microseconds.empty())
        return;
    std::sort(microseconds.begin(), microseconds.end());
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    state.counters["p99_us"] = microseconds[microseconds.size() * 99 / 100];
}

void BM_RefinementTurnAgainstFake(benchmark::State& state)
{
    test_support::ScratchDirectory scratch;
    auto const sandbox = scratch.path() / "refiner-sandbox";
    std::filesystem::create_directories(sandbox);
    CodexAppServerRefiner codex({ .program = (std::filesystem::path(ZORVANE_SOURCE_ROOT) / "tests/support/fake_app_server.py").string(), .cwd = sandbox });
    desktop::RefinementRequest const request { .text = "嗯，那个，今天我们来整理一下这段听写的文字，看看效果怎么样。", .language = "Chinese" };
    // An untimed turn that brings the child up before the CPU clock is read and the loop begins;
    // otherwise the first sample would carry the interpreter's start and stretch the p99.
    if (auto warm = codex.refine(request); !warm) {
        state.SkipWithError(warm.error().display_text().c_str());
        return;
    }
    std::vector<double> microseconds;
    double const cpu_before = cpu_seconds();
    for (auto _ : state) {
        // Each turn is also timed by hand, because the library reports an average and the
        // percentiles need the single values.
        auto start = std::chrono::steady_clock::now();
        auto result = codex.refine(request);
        auto took = std::chrono::steady_clock::now() - start;
        if (!result) {
            state.SkipWithError(result.error().display_text().c_str());
            return;
        }
        benchmark::DoNotOptimize(result->text);
        microseconds.push_back(std::chrono::duration<double, std::micro>(took).count());
    }
    double const cpu = cpu_seconds() - cpu_before;
    report(state, microseconds);
    // The CPU difference spans the whole loop, with its bookkeeping: 0.5 s over 1000 turns gives
    // 500 µs per turn.
    state.counters["own_cpu_us_per_turn"] = cpu * 1e6 / static_cast<double>(state.iterations());
}
// A turn is mostly waiting, so wall time, not the calling thread's CPU time, decides how many
// iterations fill the three seconds.
BENCHMARK(BM_RefinementTurnAgainstFake)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

// Empty when the variable is unset or names no regular file; the error_code overload turns a
// missing path into false instead of an exception.
std::optional<std::filesystem::path> launcher()
{
    char const* tool = std::getenv("ZORVANE_CODEX_TOOL");
    std::error_code ignored;
    if (!tool || !std::filesystem::is_regular_file(tool, ignored))
        return std::nullopt;
    return std::filesystem::path(tool);
}

// The program the launcher starts: node_modules/@openai/codex-<platform>/vendor/<triple>/bin/codex.
std::optional<std::filesystem::path> platform_binary(std::filesystem::path const& launcher)
{
    // Links are resolved first, since the launcher may be reached through one. Then three steps
    // up: from @openai/codex/bin/<script> to bin, to codex, to @openai, where the platform
    // packages lie beside the launcher's own.
    auto const modules = std::filesystem::weakly_canonical(launcher).parent_path().parent_path().parent_path();
    std::error_code ignored;
    for (auto const& package : std::filesystem::directory_iterator(modules, ignored)) {
        // The trailing dash passes over the launcher's own package, `codex`.
        if (!package.path().filename().string().starts_with("codex-"))
            continue;
        // With an error_code a package without a vendor directory gives an empty range, and the
        // search moves on to the next package.
        for (auto const& triple : std::filesystem::directory_iterator(package.path() / "vendor", ignored)) {
            auto binary = triple.path() / "bin" / "codex";
            if (std::filesystem::is_regular_file(binary, ignored))
                return binary;
        }
    }
    return std::nullopt;
}

void BM_RealProgramStartup(benchmark::State& state)
{
    auto script = launcher();
    if (!script) {
        state.SkipWithError("the @openai/codex package is not installed in tools/codex");
        return;
    }
    // Argument 0 measures the launcher, 1 the binary it would start; comparing the two shows what
    // the launcher adds.
    auto program = state.range(0) == 0 ? std::optional(*script) : platform_binary(*script);
    if (!program) {
        state.SkipWithError("no platform binary beside the launcher");
        return;
    }
    state.SetLabel(state.range(0) == 0 ? "npm launcher" : "platform binary");
    test_support::ScratchDirectory scratch;
    auto const home = scratch.path() / "codex-home";
    auto const sandbox = scratch.path() / "refiner-sandbox";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(sandbox);
    // The scratch directory and this server are declared before the refiner, so they are destroyed
    // after it.
    test_support::FakeModelApi api([](std::string const&, std::string const&) { return test_support::ModelReply { .text = R"({"text":"好"})" }; });
    test_support::configure_offline_codex(home.string(), api.base_url());

    CodexAppServerRefiner codex({ .program = program->string(), .cwd = sandbox });
    std::vector<double> microseconds;
    for (auto _ : state) {
        // A new, empty slot for each iteration, so that every sample includes a spawn and no
        // process carries over from the one before.
        std::optional<desktop::AppServerProcess> slot;
        auto start = std::chrono::steady_clock::now();
        // The limit is a point in time, not a duration: 60 seconds from the start of this sample.
        auto started = codex.ensure_started(slot, start + 60s);
        auto took = std::chrono::steady_clock::now() - start;
        if (!started) {
            state.SkipWithError(started.error().display_text().c_str());
            return;
        }
        // Stopping the process is kept out of the library's time; `took` was already read above.
        state.PauseTiming();
        desktop::stop_process(std::move(slot));
        state.ResumeTiming();
        microseconds.push_back(std::chrono::duration<double, std::micro>(took).count());
    }
    report(state, microseconds);
}
// The count is fixed at 8 starts for each program, so the reported median is the fifth fastest and
// the p99 the slowest.
BENCHMARK(BM_RealProgramStartup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}

BENCHMARK_MAIN();
