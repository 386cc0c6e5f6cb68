// Figures of the data repository on a full data file (500 history entries,
// 1,000 dictionary entries): opening, serialising and committing, against a
// bare write and flush of the same bytes; and the dictionary import of CSV
// files up to 10,000 lines.
#include "core/fd.h"
#include "core/sys.h"
#include "desktop/repository/dictionary_import.h"
#include "desktop/repository/json_repository.h"
#include "support/scratch_directory.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>

#include <fcntl.h>

namespace {

using desktop::JsonRepository;
using desktop::RepositoryFile;

desktop::HistoryEntry sample_entry(std::size_t i)
{
    return desktop::HistoryEntry {
        .id = fmt::format("history-1700000000000-{}", i),
        .rawText = fmt::format("嗯 那个 今天的会议纪要第{}条，我们讨论了发布计划和测试安排", i),
        .finalText = fmt::format("今天的会议纪要第{}条：我们讨论了发布计划和测试安排。", i),
        .language = "Chinese",
        .source = "microphone",
        .durationSeconds = 4.25 + static_cast<double>(i) / 100,
        .latencySeconds = 0.8125,
        .refinementProvider = desktop::TextRefinerProvider::CodexAppServer,
        .semanticRefined = true,
        .refinementLatencySeconds = 1.375,
        .refinementModel = desktop::CodexModel::Gpt56Luna,
        .refinementModelFallback = false,
        .timestamp = 1'700'000'000'000 + i,
        .wasCleaned = true,
    };
}

RepositoryFile full_content()
{
    RepositoryFile file;
    file.settings.historyLimit = 500;
    for (std::size_t i = 0; i < 1000; ++i)
        file.dictionary.push_back({ .id = fmt::format("dict-1700000000000-{}", i), .spoken = fmt::format("说法{}", i),
            .replacement = fmt::format("Replacement {}", i), .createdAt = 1'700'000'000'000, .updatedAt = 1'700'000'000'000 });
    for (std::size_t i = 0; i < 500; ++i)
        file.history.push_back(sample_entry(500 - i));
    return file;
}

JsonRepository full_repository(std::filesystem::path const& directory)
{
    auto repository = JsonRepository::open(directory);
    if (!repository || !repository->commit(full_content()))
        std::abort();
    return std::move(*repository);
}

void BM_Open(benchmark::State& state)
{
    test_support::ScratchDirectory scratch;
    full_repository(scratch.path());
    for (auto _ : state) {
        auto repository = JsonRepository::open(scratch.path());
        benchmark::DoNotOptimize(repository);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(scratch.path() / "zorvane-data.json")));
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// Serialising into fresh memory, and into the memory of the previous text
// as a commit does.
void BM_Serialize(benchmark::State& state)
{
    RepositoryFile file = full_content();
    bool const reuse = state.range(0) != 0;
    std::string buffer;
    for (auto _ : state) {
        auto bytes = desktop::write_repository_file(file, reuse ? std::move(buffer) : std::string {});
        benchmark::DoNotOptimize(bytes);
        buffer = std::move(*bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_Serialize)->ArgName("reuse")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What a commit must cost at least: the same bytes written to a file of its
// own and flushed to the device.
double bare_write_and_flush(std::string const& path, std::string_view bytes)
{
    auto start = std::chrono::steady_clock::now();
    auto fd = core::sys::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (!fd)
        std::abort();
    while (!bytes.empty()) {
        auto written = core::sys::write(fd->get(), bytes);
        if (!written)
            std::abort();
        bytes.remove_prefix(*written);
    }
    if (!core::sys::fsync(fd->get()) || !fd->close())
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The real file system, except that the directory is not flushed after
// the rename: the share of that one step in a commit.
class NoDirectoryFlush final : public desktop::FileOps {
public:
    core::ErrorOr<void> make_directory(std::string const& path, mode_t mode) override { return real().make_directory(path, mode); }
    core::ErrorOr<struct stat> status(std::string const& path) override { return real().status(path); }
    core::ErrorOr<std::string> read_text(std::string const& path) override { return real().read_text(path); }
    core::ErrorOr<core::Fd> create_exclusive(std::string const& path, mode_t mode) override { return real().create_exclusive(path, mode); }
    core::ErrorOr<void> write_all(int fd, std::string_view data) override { return real().write_all(fd, data); }
    core::ErrorOr<void> full_flush(int fd) override { return real().full_flush(fd); }
    core::ErrorOr<void> close(core::Fd fd) override { return real().close(std::move(fd)); }
    core::ErrorOr<void> rename(std::string const& from, std::string const& to) override { return real().rename(from, to); }
    core::ErrorOr<void> flush_directory(std::string const&) override { return {}; }
    core::ErrorOr<void> remove(std::string const& path) override { return real().remove(path); }

private:
    static desktop::FileOps& real() { return desktop::system_file_ops(); }
};

// A history entry recorded into a full history: copy, serialise, write,
// flush, rename, flush the directory. Timed against the bare write and
// flush in alternation, so that both see the same state of the device.
void BM_CommitAgainstBareFlush(benchmark::State& state)
{
    test_support::ScratchDirectory scratch;
    NoDirectoryFlush no_directory_flush;
    bool const flush_directory = state.range(0) != 0;
    auto opened = flush_directory ? JsonRepository::open(scratch.path() / "data")
                                  : JsonRepository::open_for_testing(scratch.path() / "data", no_directory_flush);
    if (!opened || !opened->commit(full_content()))
        std::abort();
    JsonRepository repository = std::move(*opened);
    std::string const bare_path = scratch.file("bare.json");
    double commit_seconds = 0;
    double bare_seconds = 0;
    std::size_t i = 1000;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!repository.record_history(sample_entry(++i)))
            std::abort();
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        commit_seconds += elapsed;
        state.SetIterationTime(elapsed);

        auto bytes = desktop::write_repository_file(repository.file());
        bare_seconds += bare_write_and_flush(bare_path, *bytes);
    }
    state.counters["bare_write_fsync_ms"] = bare_seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["commit_to_bare_ratio"] = commit_seconds / bare_seconds;
}
BENCHMARK(BM_CommitAgainstBareFlush)->ArgName("directory_flush")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

std::string csv_lines(std::size_t count)
{
    std::string csv = "spoken,replacement\n";
    for (std::size_t i = 0; i < count; ++i)
        csv += fmt::format("\"说法 {}\",Replacement {}\r\n", i, i);
    return csv;
}

// Deciding what to import: line splitting, CSV fields, validation and the
// duplicate check against a 1,000-entry dictionary.
void BM_ImportPlanCsv(benchmark::State& state)
{
    std::string const csv = csv_lines(static_cast<std::size_t>(state.range(0)));
    RepositoryFile const existing = full_content();
    for (auto _ : state) {
        auto plan = desktop::plan_dictionary_import(desktop::ImportFormat::Csv, csv, existing.dictionary);
        benchmark::DoNotOptimize(plan);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ImportPlanCsv)->RangeMultiplier(10)->Range(100, 10'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A file system that accepts every step and keeps nothing, to time the
// import's own work apart from the device.
class DiscardingFileOps final : public desktop::FileOps {
public:
    core::ErrorOr<void> make_directory(std::string const&, mode_t) override { return {}; }
    core::ErrorOr<struct stat> status(std::string const&) override { return std::unexpected(core::Error::from_errno(ENOENT)); }
    core::ErrorOr<std::string> read_text(std::string const&) override { return std::unexpected(core::Error::from_errno(ENOENT)); }
    core::ErrorOr<core::Fd> create_exclusive(std::string const&, mode_t) override { return core::Fd {}; }
    core::ErrorOr<void> write_all(int, std::string_view) override { return {}; }
    core::ErrorOr<void> full_flush(int) override { return {}; }
    core::ErrorOr<void> close(core::Fd) override { return {}; }
    core::ErrorOr<void> rename(std::string const&, std::string const&) override { return {}; }
    core::ErrorOr<void> flush_directory(std::string const&) override { return {}; }
    core::ErrorOr<void> remove(std::string const&) override { return {}; }
};

// The whole import into a 1,000-entry dictionary, serialisation of the new
// content included, without the disk. One repository serves every round,
// as in the application, so the text is built in memory already in use.
void BM_ImportCsvWithoutDisk(benchmark::State& state)
{
    std::string const csv = csv_lines(static_cast<std::size_t>(state.range(0)));
    DiscardingFileOps ops;
    auto repository = JsonRepository::open_for_testing("/nonexistent", ops);
    if (!repository)
        std::abort();
    for (auto _ : state) {
        state.PauseTiming();
        if (!repository->commit(full_content()))
            std::abort();
        state.ResumeTiming();
        auto report = repository->import_dictionary_text("csv", csv);
        if (!report || report->imported != static_cast<std::uint64_t>(state.range(0)))
            std::abort();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ImportCsvWithoutDisk)->RangeMultiplier(10)->Range(100, 10'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// The whole import as the command runs it, one commit included.
void BM_ImportCsvWithCommit(benchmark::State& state)
{
    std::string const csv = csv_lines(10'000);
    test_support::ScratchDirectory scratch;
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto repository = full_repository(scratch.path() / fmt::format("data-{}", ++round));
        state.ResumeTiming();
        auto report = repository.import_dictionary_text("csv", csv);
        if (!report || report->imported != 10'000)
            std::abort();
    }
}
BENCHMARK(BM_ImportCsvWithCommit)->Unit(benchmark::kMillisecond)->Iterations(10);

}

BENCHMARK_MAIN();
