// The recording's WAV files: writing mono 16-bit PCM to a descriptor the
// caller opened, and `validate_wav`, which reads a file back and checks
// that it holds at least a quarter of a second.
//
// Both go through libsndfile. Writing uses `sf_open_fd` on the caller's
// descriptor, so how the file was created (exclusively, with which mode)
// stays the caller's decision; the descriptor is closed when the file is
// finalised. Reading accepts RIFF WAVE files only. Any thread; no shared
// state.
#pragma once

#include "core/fd.h"
#include "desktop/audio/audio_error.h"
#include "desktop/records/result.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>

namespace desktop {

struct WavSummary {
    std::uint64_t samples { 0 }; // all channels
    double seconds { 0 };

    bool operator==(WavSummary const&) const = default;
};

// A mono 16-bit PCM WAV file written piece by piece: `append` adds samples
// in order, `finalise` completes the header and closes the descriptor.
// Dropping it unfinalised closes the descriptor and leaves an incomplete
// file for the caller to remove. One thread at a time.
class MonoWavWriter {
public:
    [[nodiscard]] static Result<MonoWavWriter, AudioError> open(core::Fd fd, std::uint32_t sample_rate);

    MonoWavWriter(MonoWavWriter&&) noexcept;
    MonoWavWriter& operator=(MonoWavWriter&&) noexcept;
    ~MonoWavWriter();

    [[nodiscard]] Result<void, AudioError> append(std::span<std::int16_t const> samples);
    [[nodiscard]] Result<void, AudioError> finalise();

private:
    struct State;
    explicit MonoWavWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// One channel, signed 16-bit samples in the given order, at `sample_rate`,
// then the header finalised and the descriptor closed. Failures are File
// errors with libsndfile's text; the finalisation's with
// "无法完成 WAV 文件：{}".
[[nodiscard]] Result<void, AudioError> write_mono_pcm16_wav(core::Fd fd, std::span<std::int16_t const> samples, std::uint32_t sample_rate);

[[nodiscard]] Result<WavSummary, AudioError> validate_wav(std::filesystem::path const& path);

}
