#include "desktop/audio/sample_conversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace desktop {

namespace {

// Rounds half away from zero and clamps to the 16-bit range, as
// std::round and std::clamp would, without a library call per sample:
// clamping first to integer bounds gives the same result, and adding 0.5
// in double is exact for every float in range, so truncating toward zero
// then rounds.
std::int16_t to_sample(float value)
{
    if (std::isnan(value))
        return 0;
    double const clamped = std::clamp(double(value), -32768.0, 32767.0);
    return std::int16_t(clamped >= 0 ? clamped + 0.5 : clamped - 0.5);
}

template<typename Sample, typename FromMean>
void downmix_into(std::span<Sample const> buffer, std::uint16_t channels, FromMean from_mean, std::vector<std::int16_t>& mono)
{
    mono.clear();
    if (channels == 0)
        return;
    std::size_t const frames = buffer.size() / channels;
    mono.resize(frames);
    float const count = float(channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        auto const* first = buffer.data() + frame * channels;
        float sum = 0.0F;
        for (std::uint16_t channel = 0; channel < channels; ++channel)
            sum += float(first[channel]);
        float const mean = sum / count;
        mono[frame] = std::isnan(mean) ? std::int16_t(0) : from_mean(mean);
    }
}

template<typename Sample, typename FromMean>
std::vector<std::int16_t> downmix(std::span<Sample const> buffer, std::uint16_t channels, FromMean from_mean)
{
    std::vector<std::int16_t> mono;
    downmix_into(buffer, channels, from_mean, mono);
    return mono;
}

auto const kFromF32 = [](float mean) { return to_sample(std::clamp(mean, -1.0F, 1.0F) * 32767.0F); };
auto const kFromI16 = [](float mean) { return to_sample(mean); };
auto const kFromU16 = [](float mean) { return to_sample((mean - 32768.0F) * (1.0F / 32768.0F) * 32767.0F); };

// The capture thread's mono buffer, kept between callbacks so that a
// buffer costs no allocation once the first has sized it.
thread_local std::vector<std::int16_t> t_mono;

template<typename Sample, typename FromMean>
void publish(std::span<Sample const> buffer, std::uint16_t channels, FromMean from_mean, SampleList const& samples, LevelCell& level)
{
    downmix_into(buffer, channels, from_mean, t_mono);
    level.store(std::bit_cast<std::uint32_t>(peak_level(t_mono)), std::memory_order_relaxed);
    append_mono_samples(t_mono, samples);
}

}

std::vector<std::int16_t> downmix_f32(std::span<float const> buffer, std::uint16_t channels)
{
    return downmix(buffer, channels, kFromF32);
}

std::vector<std::int16_t> downmix_i16(std::span<std::int16_t const> buffer, std::uint16_t channels)
{
    return downmix(buffer, channels, kFromI16);
}

std::vector<std::int16_t> downmix_u16(std::span<std::uint16_t const> buffer, std::uint16_t channels)
{
    return downmix(buffer, channels, kFromU16);
}

float peak_level(std::span<std::int16_t const> mono)
{
    // Division by a positive constant keeps the order, so the largest
    // magnitude divided once is the largest quotient.
    int largest = 0;
    for (std::int16_t sample : mono)
        largest = std::max(largest, std::abs(int(sample)));
    return float(largest) / 32767.0F;
}

void append_mono_samples(std::span<std::int16_t const> mono, SampleList const& samples)
{
    auto guard = samples.lock();
    if (!guard)
        return;
    (*guard)->insert((*guard)->end(), mono.begin(), mono.end());
}

void write_interleaved_f32(std::span<float const> buffer, std::uint16_t channels, SampleList const& samples, LevelCell& level)
{
    publish(buffer, channels, kFromF32, samples, level);
}

void write_interleaved_i16(std::span<std::int16_t const> buffer, std::uint16_t channels, SampleList const& samples, LevelCell& level)
{
    publish(buffer, channels, kFromI16, samples, level);
}

void write_interleaved_u16(std::span<std::uint16_t const> buffer, std::uint16_t channels, SampleList const& samples, LevelCell& level)
{
    publish(buffer, channels, kFromU16, samples, level);
}

}
