// Time from RecordingSession::start to the first sample in the capture
// callback, through PortAudio and ALSA's pulse plugin to the private
// PulseAudio server of the tests (target under 50 ms). A feeder thread
// keeps the server's microphone playing a tone in real time; the first
// sample is seen as the level cell leaving 0. The first start of a host
// also initialises PortAudio, which scans the ALSA devices: it is reported
// apart. Run by bench/audio.sh under tests/support/with-pulseaudio.sh.
#include "desktop/audio/recording_session.h"
#include "platform/linux/portaudio_host.h"

#include "core/sys.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/core.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Writes 10 ms of a 440 Hz tone every 10 ms into the microphone's FIFO.
class ToneFeeder {
public:
    ToneFeeder(char const* fifo, int rate)
        : m_thread([this, fifo, rate] { run(fifo, rate); })
    {
    }
    ~ToneFeeder()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run(char const* fifo, int rate)
    {
        auto fd = core::sys::open(fifo, O_WRONLY | O_CLOEXEC);
        if (!fd)
            return;
        std::size_t const frames = std::size_t(rate / 100);
        std::string chunk(frames * 2, '\0');
        std::size_t phase = 0;
        auto next = Clock::now();
        while (!m_stop) {
            for (std::size_t i = 0; i < frames; ++i, ++phase) {
                auto const sample = std::int16_t(std::sin(2.0 * M_PI * 440.0 * double(phase) / rate) * 12000.0);
                chunk[2 * i] = char(sample & 0xFF);
                chunk[2 * i + 1] = char((sample >> 8) & 0xFF);
            }
            if (!core::sys::write(fd->get(), chunk))
                return;
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    }

    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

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
    ToneFeeder feeder(fifo, std::atoi(rate));
    benchmark::RegisterBenchmark("BM_StartToFirstSample/warm_host", BM_StartToFirstSample, false)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RegisterBenchmark("BM_StartToFirstSample/first_start_of_a_host", BM_StartToFirstSample, true)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
