// The cost of the worker protocol on the live-recognition path: writing the
// request for one 4-second chunk of 48 kHz audio (the largest line the
// client sends), its parts, and reading a streaming reply.
#include "core/base64.h"
#include "core/protocol.h"
#include "core/protocol_records.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kSampleRate = 48000;
constexpr size_t kSamples = 4 * kSampleRate;

std::vector<int16_t> chunk()
{
    std::vector<int16_t> samples(kSamples);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(12000 * std::sin(static_cast<double>(i) * 0.05) + static_cast<double>(i % 97));
    return samples;
}

std::string encode(std::vector<int16_t> const& samples)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(samples.size() * 2);
    for (auto sample : samples) {
        auto const bits = static_cast<uint16_t>(sample);
        bytes.push_back(static_cast<unsigned char>(bits & 0xFF));
        bytes.push_back(static_cast<unsigned char>(bits >> 8));
    }
    return core::base64_encode(bytes);
}

core::WorkerRequest feed_request(std::string base64)
{
    return { .id = core::request_id(42), .method = "stream_feed", .params = { { "pcm_s16le_base64", std::move(base64) }, { "sample_rate", kSampleRate } } };
}

// Samples to the finished line, as the client does it for each chunk.
void BM_StreamFeedRequest(benchmark::State& state)
{
    auto const samples = chunk();
    size_t line_size = 0;
    for (auto _ : state) {
        auto const line = core::write_request_line(feed_request(encode(samples)));
        line_size = line->size();
        benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line_size));
    state.counters["line_bytes"] = static_cast<double>(line_size);
}
BENCHMARK(BM_StreamFeedRequest)->Unit(benchmark::kMicrosecond);

void BM_StreamFeedEncodeOnly(benchmark::State& state)
{
    auto const samples = chunk();
    for (auto _ : state)
        benchmark::DoNotOptimize(encode(samples));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * 2));
}
BENCHMARK(BM_StreamFeedEncodeOnly)->Unit(benchmark::kMicrosecond);

// The line alone, from parameters already built.
void BM_StreamFeedWriteOnly(benchmark::State& state)
{
    auto const request = feed_request(encode(chunk()));
    size_t line_size = 0;
    for (auto _ : state) {
        auto const line = core::write_request_line(request);
        line_size = line->size();
        benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line_size));
}
BENCHMARK(BM_StreamFeedWriteOnly)->Unit(benchmark::kMicrosecond);

void BM_ReadStreamingReply(benchmark::State& state)
{
    std::string const line = R"({"version":1,"id":"req-42","result":{"text":"今天天气很好，我们去公园散步吧","stable_text":"今天天气很好，)"
                             R"(","language":"zh","chunks_processed":12,"audio_seconds":48.0,"latency_seconds":0.412,"last_latency_seconds":0.087,)"
                             R"("wall_seconds":48.9,"engine":"mlx","finalized":false}})"
                             "\n";
    for (auto _ : state) {
        auto response = core::read_response_line(line);
        auto const valid = response->validate();
        benchmark::DoNotOptimize(valid);
        benchmark::DoNotOptimize(std::move(*response).into_result<core::StreamingTranscriptionInfo>());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ReadStreamingReply)->Unit(benchmark::kMicrosecond);

// The reply a `health` request gets from the stand-in worker: the line read
// into its record and validated, as the reader thread and the caller do.
void BM_ReadHealthReply(benchmark::State& state)
{
    std::string const line = R"({"version":1,"id":"req-1","result":{"worker_ready":true,"engine":"mock","engine_available":true,)"
                             R"("model_loaded":false,"model_path":"/nonexistent-model","protocol_version":1}})"
                             "\n";
    for (auto _ : state) {
        auto response = core::read_response_line(line);
        auto const valid = response->validate();
        benchmark::DoNotOptimize(valid);
        benchmark::DoNotOptimize(std::move(*response).into_result<core::HealthInfo>());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ReadHealthReply)->Unit(benchmark::kMicrosecond);

// The same line read into a value tree only (what the reader thread does).
void BM_ParseHealthReplyLine(benchmark::State& state)
{
    std::string const line = R"({"version":1,"id":"req-1","result":{"worker_ready":true,"engine":"mock","engine_available":true,)"
                             R"("model_loaded":false,"model_path":"/nonexistent-model","protocol_version":1}})"
                             "\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(core::read_response_line(line));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ParseHealthReplyLine)->Unit(benchmark::kNanosecond);

}

BENCHMARK_MAIN();
