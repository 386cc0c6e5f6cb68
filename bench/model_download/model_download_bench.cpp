// Validation of a model directory whose weights are a sparse 2 GB file
// (only metadata and the two small JSON files may be read), and the cost
// of one progress event in the reporter, emission included.
#include "desktop/model_download/download_progress_reporter.h"
#include "desktop/model_download/model_validation.h"
#include "platform/fake/fake_shell.h"
#include "support/file_contents.h"
#include "support/scratch_directory.h"

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

void BM_ValidateModelDirectory(benchmark::State& state)
{
    test_support::ScratchDirectory scratch;
    auto const model = scratch.path() / "model";
    std::filesystem::create_directories(model);
    test_support::write_file(model / "config.json", R"({"model_type": "qwen3_asr", "hidden_size": 2048, "num_layers": 28})");
    test_support::write_file(model / "quantization_config.json", R"({"bits": 8, "group_size": 64})");
    for (auto name : { "merges.txt", "tokenizer_config.json", "vocab.json" })
        test_support::write_file(model / name, "{}");
    std::ofstream(model / "weights.safetensors").flush();
    std::filesystem::resize_file(model / "weights.safetensors", 2'100'000'000);
    for (auto _ : state) {
        auto result = desktop::validate_model_directory(model);
        if (!result)
            state.SkipWithError(result.error().c_str());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ValidateModelDirectory)->Unit(benchmark::kMicrosecond);

template<typename MakeEvent>
void run_reporter(benchmark::State& state, MakeEvent make_event)
{
    platform::FakeShell shell;
    auto inner = std::make_shared<core::Guarded<desktop::ModelDownloadInner>>(desktop::ModelDownloadInner {
        .generation = 1, .phase = desktop::ModelDownloadPhase::Downloading, .message = "正在下载本地识别模型…", .model_path = "/models/Qwen3-ASR-1.7B-8bit" });
    desktop::DownloadProgressReporter reporter(shell, inner, 1);
    std::uint64_t done = 0;
    std::size_t since_clear = 0;
    for (auto _ : state) {
        done += 512 * 1024;
        reporter.on_progress(make_event(done));
        // The fake shell keeps every event; drop them now and then so the
        // figure is the reporter's, not a growing vector's.
        if (++since_clear == 4096) {
            state.PauseTiming();
            shell.clear_events();
            since_clear = 0;
            state.ResumeTiming();
        }
    }
}

void BM_ReporterFileEvent(benchmark::State& state)
{
    run_reporter(state, [](std::uint64_t done) {
        return platform::HubEvent(platform::HubFilesEvent { { { "weights.safetensors", done, 2'100'000'000, platform::HubFileState::InProgress } } });
    });
}
BENCHMARK(BM_ReporterFileEvent);

void BM_ReporterAggregateEvent(benchmark::State& state)
{
    run_reporter(state, [](std::uint64_t done) { return platform::HubEvent(platform::HubAggregateEvent { done, 2'505'000'000, 95.0e6 }); });
}
BENCHMARK(BM_ReporterAggregateEvent);

}

BENCHMARK_MAIN();
