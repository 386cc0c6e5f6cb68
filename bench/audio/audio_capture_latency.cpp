// Time from RecordingSession::start to the first sample in the capture
// callback, through PortAudio and ALSA's pulse plugin to the private
// PulseAudio server of the tests (target under 50 ms). A feeder thread
// keeps the server's microphone playing a tone in real time; the first
// sample is seen as the level cell leaving 0. The first start of a host
// also initialises PortAudio, which scans the ALSA devices: it is reported
// apart. Run by bench/audio.sh under tests/support/with-pulseaudio.sh.
#include "bench/support/tone_feeder.h"
#include "desktop/audio/recording_session.h"
#include "platform/linux/portaudio_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fmt/core.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path temp_dir()
{
    char const* base = std::getenv("TMPDIR");
    return base != nullptr && *base != '\0' ? base : "/tmp";
}

// Seconds from start to the first sample, or a negative value on failure.
double start_to_first_sample(platform::AudioHost& host)
{
    auto const begin = Clock::now();
    auto session = desktop::RecordingSession::start(host, temp_dir());
    if (!session) {
        fmt::print(stderr, "audio_capture_latency: {}\n", session.error().text());
        return -1;
    }
    auto const deadline = begin + std::chrono::seconds(5);
    while (session->level->load(std::memory_order_relaxed) == 0) {
        if (Clock::now() > deadline)
            return -1;
        std::this_thread::yield();
    }
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

void report(benchmark::State& state, std::vector<double> seconds)
{
    if (seconds.empty())
        return;
    std::ranges::sort(seconds);
    state.counters["median_ms"] = seconds[seconds.size() / 2] * 1e3;
    state.counters["p90_ms"] = seconds[seconds.size() * 9 / 10] * 1e3;
    state.counters["max_ms"] = seconds.back() * 1e3;
}

void BM_StartToFirstSample(benchmark::State& state, bool fresh_host)
{
    platform::PortAudioHost warm;
    if (!fresh_host)
        start_to_first_sample(warm);
    std::vector<double> seconds;
    for (auto _ : state) {
        double elapsed = 0;
        if (fresh_host) {
            platform::PortAudioHost host;
            elapsed = start_to_first_sample(host);
        } else {
            elapsed = start_to_first_sample(warm);
        }
        if (elapsed < 0) {
            state.SkipWithError("no sample arrived");
            return;
        }
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    report(state, std::move(seconds));
}

}

int main(int argc, char** argv)
{
    char const* fifo = std::getenv("ZORVANE_TEST_MIC_FIFO");
    char const* rate = std::getenv("ZORVANE_TEST_MIC_RATE");
    if (fifo == nullptr || rate == nullptr) {
        fmt::print(stderr, "audio_capture_latency: run under tests/support/with-pulseaudio.sh (bench/audio.sh does)\n");
        return 1;
    }
    bench_audio::ToneFeeder feeder(fifo, std::atoi(rate));
    benchmark::RegisterBenchmark("BM_StartToFirstSample/warm_host", BM_StartToFirstSample, false)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RegisterBenchmark("BM_StartToFirstSample/first_start_of_a_host", BM_StartToFirstSample, true)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
