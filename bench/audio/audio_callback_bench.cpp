// The capture callback's cost per 10 ms buffer of 48 kHz stereo (960
// interleaved samples; target under 20 µs) in each sample format, and the
// memory one recorded minute takes in the shared sample list.
#include "desktop/audio/sample_conversion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr std::size_t kRate = 48000;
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

template<typename Sample, auto Write>
void BM_CaptureCallback(benchmark::State& state)
{
    auto const buffer = stereo_tone<Sample>();
    desktop::SampleList samples;
    desktop::LevelCell level { 0 };
    std::size_t buffers = 0;
    for (auto _ : state) {
        Write(buffer, 2, samples, level);
        // A recording of a minute at most, then a new one: the list keeps
        // growing as in a dictation, without filling the memory.
        if (++buffers == kBuffersPerMinute) {
            buffers = 0;
            (*samples.lock())->clear();
            (*samples.lock())->shrink_to_fit();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CaptureCallback<float, desktop::write_interleaved_f32>)->Name("BM_CaptureCallback/f32_48k_stereo_10ms");
BENCHMARK(BM_CaptureCallback<std::int16_t, desktop::write_interleaved_i16>)->Name("BM_CaptureCallback/i16_48k_stereo_10ms");
BENCHMARK(BM_CaptureCallback<std::uint16_t, desktop::write_interleaved_u16>)->Name("BM_CaptureCallback/u16_48k_stereo_10ms");

// One minute through the callback at 48 kHz: what the list holds (two
// bytes per mono sample) and what it has reserved.
void BM_MemoryPerRecordedMinute(benchmark::State& state)
{
    auto const buffer = stereo_tone<float>();
    std::size_t size = 0;
    std::size_t capacity = 0;
    for (auto _ : state) {
        desktop::SampleList samples;
        desktop::LevelCell level { 0 };
        for (std::size_t i = 0; i < kBuffersPerMinute; ++i)
            desktop::write_interleaved_f32(buffer, 2, samples, level);
        size = (*samples.lock())->size();
        capacity = (*samples.lock())->capacity();
    }
    state.counters["held_MB"] = double(size * sizeof(std::int16_t)) / 1e6;
    state.counters["reserved_MB"] = double(capacity * sizeof(std::int16_t)) / 1e6;
}
BENCHMARK(BM_MemoryPerRecordedMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

}

BENCHMARK_MAIN();
