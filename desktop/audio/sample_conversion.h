// The conversions the capture callback applies to every buffer: down-mixing
// interleaved frames to mono 16-bit samples, the peak level of a buffer,
// and the three data callbacks that append the mono samples to the shared
// recording and publish the level.
//
// Down-mixing cuts the buffer into frames of exactly `channels` samples
// (an incomplete frame at the end is ignored), averages each frame in
// 32-bit float and maps the mean to a 16-bit sample, rounding half away
// from zero and clamping to [-32768, 32767]; a mean that is not a number
// gives 0. f32 means are clamped to [-1, 1] and scaled by 32767; i16 means
// are taken as they are; u16 means are centred on 32768 first.
//
// The functions are pure apart from the two shared cells. The callbacks run
// on the audio system's capture thread and take no lock but the sample
// list's, for the append alone; a poisoned list loses that buffer.
#pragma once

#include "core/guarded.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace desktop {

// The mono recording so far, in recording order.
using SampleList = core::Guarded<std::vector<std::int16_t>>;
// The bits of an f32: the peak level of the last buffer.
using LevelCell = std::atomic<std::uint32_t>;

std::vector<std::int16_t> downmix_f32(std::span<float const> buffer, std::uint16_t channels);
std::vector<std::int16_t> downmix_i16(std::span<std::int16_t const> buffer, std::uint16_t channels);
std::vector<std::int16_t> downmix_u16(std::span<std::uint16_t const> buffer, std::uint16_t channels);

// The largest |s / 32767| over the samples, 0 for none; -32768 gives a
// little more than 1.
float peak_level(std::span<std::int16_t const> mono);

void append_mono_samples(std::span<std::int16_t const> mono, SampleList const& samples);

void write_interleaved_f32(std::span<float const> buffer, std::uint16_t channels, SampleList const& samples, LevelCell& level);
void write_interleaved_i16(std::span<std::int16_t const> buffer, std::uint16_t channels, SampleList const& samples, LevelCell& level);
void write_interleaved_u16(std::span<std::uint16_t const> buffer, std::uint16_t channels, SampleList const& samples, LevelCell& level);

}
