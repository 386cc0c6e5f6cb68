// Figures of the data repository on a full data file (500 history entries,
// 1,000 dictionary entries): opening, serialising and committing, against a
// bare write and flush of the same bytes; and the dictionary import of CSV
// files up to 10,000 lines.
#include "core/fd.h"
#include "core/sys.h"
#include "desktop/repository/dictionary_import.h"
#include "desktop/repository/json_repository.h"
#include "desktop/repository/repository_file.h"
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
        .recognition = {
            .finalText = fmt::format("今天的会议纪要第{}条：我们讨论了发布计划和测试安排。", i),
            .rawText = fmt::format("嗯 那个 今天的会议纪要第{}条，我们讨论了发布计划和测试安排", i),
            .wasCleaned = true,
            .language = "Chinese",
            .source = "microphone",
            .durationSeconds = 4.25 + static_cast<double>(i) / 100,
            .latencySeconds = 0.8125,
            .refinementProvider = desktop::TextRefinerProvider::CodexAppServer,
            .semanticRefined = true,
            .refinementLatencySeconds = 1.375,
            .refinementModel = desktop::CodexModel::Gpt56Luna,
            .refinementModelFallback = false,
        },
        .timestamp = 1'700'000'000'000 + i,
    };
}

// 500 history entries and `dictionary_entries` dictionary entries: 509 KB
// of text with 1,000 entries, 1.27 MB with 5,000.
RepositoryFile full_content(std::size_t dictionary_entries = 1000)
{
    RepositoryFile file;
    file.settings.historyLimit = 500;
    for (std::size_t i = 0; i < dictionary_entries; ++i)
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

// Reading the data file's text into its records, without the disk: the
// strict reader over about half a megabyte, mostly Chinese strings.
void BM_ReadDataFile(benchmark::State& state)
{
    auto const text = desktop::write_repository_file(full_content(), {});
    if (!text)
        std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(desktop::read_repository_file(*text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
    state.counters["file_kb"] = static_cast<double>(text->size()) / 1000;
}
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond);

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Serialising into fresh memory, and into the memory of the previous text
// as a commit does; against copying the finished text into memory of its
// own, in alternation.
void BM_Serialize(benchmark::State& state)
{
    RepositoryFile file = full_content(std::size_t(state.range(1)));
    bool const reuse = state.range(0) != 0;
    std::string buffer;
    std::string copy;
    double serialize_seconds = 0;
    double copy_seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto bytes = desktop::write_repository_file(file, reuse ? std::move(buffer) : std::string {});
        benchmark::DoNotOptimize(bytes);
        double const elapsed = seconds_since(start);
        serialize_seconds += elapsed;
        state.SetIterationTime(elapsed);
        buffer = std::move(*bytes);

        start = std::chrono::steady_clock::now();
        copy.assign(buffer);
        benchmark::DoNotOptimize(copy);
        copy_seconds += seconds_since(start);
    }
    auto const iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
    state.counters["file_kb"] = static_cast<double>(buffer.size()) / 1000;
    state.counters["copy_floor_ms"] = copy_seconds * 1000 / iterations;
    state.counters["serialize_to_copy"] = serialize_seconds / copy_seconds;
}
BENCHMARK(BM_Serialize)->ArgNames({ "reuse", "dictionary" })->Args({ 0, 1000 })->Args({ 1, 1000 })->Args({ 1, 5000 })->UseManualTime()->Unit(benchmark::kMillisecond);

void write_whole(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        auto written = core::sys::write(fd, bytes);
        if (!written)
            std::abort();
        bytes.remove_prefix(*written);
    }
}

void fsync_directory(std::string const& directory)
{
    auto fd = core::sys::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!fd || !core::sys::fsync(fd->get()) || !fd->close())
        std::abort();
}

// What a commit must cost at least: the same bytes through the same steps
// with nothing around them. A fresh file created, written, flushed and
// closed, renamed over the previous one, and (when asked) the directory
// flushed.
double bare_replace(std::string const& directory, std::string_view bytes, bool with_directory_flush)
{
    std::string const path = directory + "/bare.json";
    std::string const temporary = path + ".tmp";
    auto start = std::chrono::steady_clock::now();
    auto fd = core::sys::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (!fd)
        std::abort();
    write_whole(fd->get(), bytes);
    if (!core::sys::fsync(fd->get()) || !fd->close() || !core::sys::rename(temporary, path))
        std::abort();
    if (with_directory_flush)
        fsync_directory(directory);
    return seconds_since(start);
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
    core::ErrorOr<std::string> resolve_links(std::string const& path) override { return real().resolve_links(path); }
    core::ErrorOr<void> check_writable(std::string const& directory) override { return real().check_writable(directory); }

private:
    static desktop::FileOps& real() { return desktop::system_file_ops(); }
};

// A history entry recorded into a full history: copy, serialise, create,
// write, flush, close, rename, flush the directory. Timed against the bare
// steps in alternation, so that both see the same state of the device;
// without the directory flush, both leave it out.
void BM_CommitAgainstBareFlush(benchmark::State& state)
{
    test_support::ScratchDirectory scratch;
    NoDirectoryFlush no_directory_flush;
    bool const flush_directory = state.range(0) != 0;
    auto opened = flush_directory ? JsonRepository::open(scratch.path() / "data")
                                  : JsonRepository::open_for_testing(scratch.path() / "data", no_directory_flush);
    if (!opened || !opened->commit(full_content(std::size_t(state.range(1)))))
        std::abort();
    JsonRepository repository = std::move(*opened);
    std::string const bare_directory = scratch.file("bare");
    if (!core::sys::mkdir(bare_directory, 0700))
        std::abort();
    double commit_seconds = 0;
    double bare_seconds = 0;
    std::size_t i = 1000;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!repository.record_history(sample_entry(++i)))
            std::abort();
        double const elapsed = seconds_since(start);
        commit_seconds += elapsed;
        state.SetIterationTime(elapsed);

        auto bytes = desktop::write_repository_file(repository.file());
        bare_seconds += bare_replace(bare_directory, *bytes, flush_directory);
    }
    auto const iterations = static_cast<double>(state.iterations());
    state.counters["bare_floor_ms"] = bare_seconds * 1000 / iterations;
    state.counters["above_floor_ms"] = (commit_seconds - bare_seconds) * 1000 / iterations;
    state.counters["commit_to_bare_ratio"] = commit_seconds / bare_seconds;
}
BENCHMARK(BM_CommitAgainstBareFlush)
    ->ArgNames({ "directory_flush", "dictionary" })
    ->Args({ 1, 1000 })
    ->Args({ 0, 1000 })
    ->Args({ 1, 5000 })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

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
    core::ErrorOr<std::string> resolve_links(std::string const& path) override { return path; }
    core::ErrorOr<void> check_writable(std::string const&) override { return {}; }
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
