// The capture callback's cost per 10 ms buffer of 48 kHz stereo (960
// interleaved samples; target under 20 µs) in each sample format, and the
// memory one recorded minute takes. The buffers go through a
// RecordingSession on the fake audio host, so each one takes the path a
// real capture callback takes: the stream's callback, the down-mix, the
// level and the append under the sample lock. Every minute of buffers a
// new session starts, as a new dictation would (its start is not timed).
#include "desktop/audio/recording_session.h"
#include "platform/fake/fake_audio_host.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <optional>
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

}

BENCHMARK_MAIN();
