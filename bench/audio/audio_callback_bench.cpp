// The capture callback's cost per 10 ms buffer of 48 kHz stereo (960
// interleaved samples; target under 20 µs) in each sample format, and the
// memory one recorded minute takes. The buffers go through a
// RecordingSession on the fake audio host, so each one takes the path a
// real capture callback takes: the stream's callback, the down-mix, the
// level and the append under the sample lock. Every minute of buffers a
// new session starts, as a new dictation would (its start is not timed).
#include "core/sys.h"
#include "desktop/audio/recording_session.h"
#include "desktop/audio/wav_file.h"
#include "platform/fake/fake_audio_host.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace {

using platform::SampleFormat;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFramesPer10Ms = kRate / 100;
constexpr std::size_t kBuffersPerMinute = 6000;

template<typename Sample>
std::vector<Sample> stereo_tone()
{
    std::vector<Sample> buffer(kFramesPer10Ms * 2);
    for (std::size_t frame = 0; frame < kFramesPer10Ms; ++frame) {
        double const wave = std::sin(2.0 * M_PI * 440.0 * double(frame) / kRate) * 0.5;
        Sample value {};
        if constexpr (std::is_same_v<Sample, float>)
            value = float(wave);
        else if constexpr (std::is_same_v<Sample, std::int16_t>)
            value = std::int16_t(wave * 32767.0);
        else
            value = std::uint16_t(32768.0 + wave * 32767.0);
        buffer[2 * frame] = value;
        buffer[2 * frame + 1] = value;
    }
    return buffer;
}

template<typename Sample>
std::size_t push(platform::FakeAudioHost& host, std::vector<Sample> const& buffer)
{
    if constexpr (std::is_same_v<Sample, float>)
        return host.push_f32_for_testing(buffer);
    else if constexpr (std::is_same_v<Sample, std::int16_t>)
        return host.push_i16_for_testing(buffer);
    else
        return host.push_u16_for_testing(buffer);
}

std::optional<desktop::RecordingSession> start(platform::FakeAudioHost& host)
{
    auto session = desktop::RecordingSession::start(host, std::filesystem::temp_directory_path());
    if (!session)
        return std::nullopt;
    return std::move(*session);
}

template<typename Sample>
void BM_CaptureCallback(benchmark::State& state, SampleFormat format)
{
    platform::FakeAudioHost host;
    host.set_default_device_for_testing("bench", { .channels = 2, .sample_rate = kRate, .sample_format = format });
    auto const buffer = stereo_tone<Sample>();
    auto session = start(host);
    std::size_t buffers = 0;
    for (auto _ : state) {
        if (push(host, buffer) != 1) {
            state.SkipWithError("the buffer reached no stream");
            return;
        }
        if (++buffers == kBuffersPerMinute) {
            state.PauseTiming();
            buffers = 0;
            session.reset();
            session = start(host);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CaptureCallbackF32(benchmark::State& state) { BM_CaptureCallback<float>(state, SampleFormat::F32); }
void BM_CaptureCallbackI16(benchmark::State& state) { BM_CaptureCallback<std::int16_t>(state, SampleFormat::I16); }
void BM_CaptureCallbackU16(benchmark::State& state) { BM_CaptureCallback<std::uint16_t>(state, SampleFormat::U16); }
BENCHMARK(BM_CaptureCallbackF32)->Name("BM_CaptureCallback/f32_48k_stereo_10ms");
BENCHMARK(BM_CaptureCallbackI16)->Name("BM_CaptureCallback/i16_48k_stereo_10ms");
BENCHMARK(BM_CaptureCallbackU16)->Name("BM_CaptureCallback/u16_48k_stereo_10ms");

// One minute at 48 kHz: what the list holds (two bytes per mono sample)
// and what it has reserved.
void BM_MemoryPerRecordedMinute(benchmark::State& state)
{
    platform::FakeAudioHost host;
    host.set_default_device_for_testing("bench", { .channels = 2, .sample_rate = kRate, .sample_format = SampleFormat::F32 });
    auto const buffer = stereo_tone<float>();
    std::size_t size = 0;
    std::size_t capacity = 0;
    for (auto _ : state) {
        auto session = start(host);
        for (std::size_t i = 0; i < kBuffersPerMinute; ++i)
            host.push_f32_for_testing(buffer);
        size = (*session->samples->lock())->size();
        capacity = (*session->samples->lock())->capacity();
    }
    state.counters["held_MB"] = double(size * sizeof(std::int16_t)) / 1e6;
    state.counters["reserved_MB"] = double(capacity * sizeof(std::int16_t)) / 1e6;
}
BENCHMARK(BM_MemoryPerRecordedMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten minutes of 48 kHz mono written whole at the stop and checked, as the
// stop did before the samples reached the file while recording.
void BM_WriteTenMinutesAtStop(benchmark::State& state)
{
    std::vector<std::int16_t> const samples(std::size_t(kRate) * 600, 1000);
    auto const path = std::filesystem::temp_directory_path() / "zorvane-bench-ten-minutes.wav";
    for (auto _ : state) {
        std::filesystem::remove(path);
        auto fd = core::sys::open(path.string(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (!fd || !desktop::write_mono_pcm16_wav(std::move(*fd), samples, kRate) || !desktop::validate_wav(path)) {
            state.SkipWithError("the file could not be written");
            return;
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteTenMinutesAtStop)->Unit(benchmark::kMillisecond)->Iterations(5);

// The stop of a ten-minute recording whose samples reached the file while
// it ran: the writer is given its time (until the file holds what was
// recorded), the last quarter of a second arrives, then `finish_recording`
// is timed.
void BM_FinishTenMinuteRecording(benchmark::State& state)
{
    platform::FakeAudioHost host;
    host.set_default_device_for_testing("bench", { .channels = 2, .sample_rate = kRate, .sample_format = SampleFormat::F32 });
    auto const buffer = stereo_tone<float>();
    for (auto _ : state) {
        state.PauseTiming();
        auto session = start(host);
        if (!session) {
            state.SkipWithError("no session");
            return;
        }
        for (std::size_t i = 0; i < kBuffersPerMinute * 10; ++i)
            host.push_f32_for_testing(buffer);
        auto const expected = 44 + 2 * std::uintmax_t(kFramesPer10Ms) * kBuffersPerMinute * 10;
        for (int wait = 0; wait < 600; ++wait) {
            std::error_code error;
            if (std::filesystem::file_size(session->path, error) >= expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (std::size_t i = 0; i < 25; ++i)
            host.push_f32_for_testing(buffer);
        session->stream.reset();
        state.ResumeTiming();
        auto finished = session->finish_recording();
        state.PauseTiming();
        if (!finished) {
            state.SkipWithError(finished.error().text().c_str());
            return;
        }
        finished->cleanup();
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FinishTenMinuteRecording)->Unit(benchmark::kMillisecond)->Iterations(5);

}

BENCHMARK_MAIN();
