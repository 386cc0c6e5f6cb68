#include "desktop/audio/sample_conversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace desktop {

namespace {

std::int16_t to_sample(float value)
{
    if (std::isnan(value))
        return 0;
    // std::round rounds halves away from zero.
    return std::int16_t(std::clamp(std::round(value), -32768.0F, 32767.0F));
}

template<typename Sample, typename FromMean>
std::vector<std::int16_t> downmix(std::span<Sample const> buffer, std::uint16_t channels, FromMean from_mean)
{
    std::vector<std::int16_t> mono;
    if (channels == 0)
        return mono;
    std::size_t const frames = buffer.size() / channels;
    mono.reserve(frames);
    float const count = float(channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        auto const* first = buffer.data() + frame * channels;
        float sum = 0.0F;
        for (std::uint16_t channel = 0; channel < channels; ++channel)
            sum += float(first[channel]);
        float const mean = sum / count;
        mono.push_back(std::isnan(mean) ? std::int16_t(0) : from_mean(mean));
    }
    return mono;
}

void publish(std::vector<std::int16_t> const& mono, SampleList const& samples, LevelCell& level)
{
    level.store(std::bit_cast<std::uint32_t>(peak_level(mono)), std::memory_order_relaxed);
    append_mono_samples(mono, samples);
}

}

std::vector<std::int16_t> downmix_f32(std::span<float const> buffer, std::uint16_t channels)
{
    return downmix(buffer, channels, [](float mean) { return to_sample(std::clamp(mean, -1.0F, 1.0F) * 32767.0F); });
}

std::vector<std::int16_t> downmix_i16(std::span<std::int16_t const> buffer, std::uint16_t channels)
{
    return downmix(buffer, channels, [](float mean) { return to_sample(mean); });
}

std::vector<std::int16_t> downmix_u16(std::span<std::uint16_t const> buffer, std::uint16_t channels)
{
    return downmix(buffer, channels, [](float mean) { return to_sample((mean - 32768.0F) * (1.0F / 32768.0F) * 32767.0F); });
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
    publish(downmix_f32(buffer, channels), samples, level);
}

void write_interleaved_i16(std::span<std::int16_t const> buffer, std::uint16_t channels, SampleList const& samples, LevelCell& level)
{
    publish(downmix_i16(buffer, channels), samples, level);
}

void write_interleaved_u16(std::span<std::uint16_t const> buffer, std::uint16_t channels, SampleList const& samples, LevelCell& level)
{
    publish(downmix_u16(buffer, channels), samples, level);
}

}
