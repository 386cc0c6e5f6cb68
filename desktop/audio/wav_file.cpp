/*
 * Wraps libsndfile to write mono 16-bit WAV data through an open descriptor and to check a
 * finished file by its path. A writer goes through `open`, then `append` as often as needed, then
 * `finalise` once; that last step gives up the libsndfile handle, so the writer cannot be used
 * afterwards. `write_mono_pcm16_wav` runs the same sequence in one call. Failures are returned as
 * `AudioError` values.
 */
#include "desktop/audio/wav_file.h"

#include "core/sys.h"

#include <algorithm>
#include <fmt/core.h>
#include <memory>

#include <sndfile.h>

namespace desktop {

// Named rather than file-local: `MonoWavWriter::State` holds one, and a
// type of a file-local namespace may not be part of a type with linkage.
namespace wav_file_detail {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}

using SndfileHandle = std::unique_ptr<SNDFILE, wav_file_detail::SndfileCloser>;

namespace {

AudioError file_error(std::string text)
{
    return AudioError::File { std::move(text) };
}

}

// Members are destroyed in reverse order, so `file` must stay declared after `fd`: closing the
// libsndfile handle can still write to the descriptor, which has to be open at that point.
struct MonoWavWriter::State {
    core::Fd fd;
    SndfileHandle file;
};

MonoWavWriter::MonoWavWriter(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

MonoWavWriter::MonoWavWriter(MonoWavWriter&&) noexcept = default;
MonoWavWriter& MonoWavWriter::operator=(MonoWavWriter&&) noexcept = default;
MonoWavWriter::~MonoWavWriter() = default;

Result<MonoWavWriter, AudioError> MonoWavWriter::open(core::Fd fd, std::uint32_t sample_rate)
{
    SF_INFO info {};
    // libsndfile takes the rate as an int, so a larger value is capped at INT32_MAX instead of
    // turning negative.
    info.samplerate = int(std::min<std::uint32_t>(sample_rate, std::uint32_t(INT32_MAX)));
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // SF_FALSE tells libsndfile not to close the descriptor in `sf_close`; it stays with
    // `State::fd`, whose own close can then report an error.
    SndfileHandle file(sf_open_fd(fd.get(), SFM_WRITE, &info, SF_FALSE));
    if (!file)
        return std::unexpected(file_error(sf_strerror(nullptr)));
    return MonoWavWriter(std::make_unique<State>(State { .fd = std::move(fd), .file = std::move(file) }));
}

Result<void, AudioError> MonoWavWriter::append(std::span<std::int16_t const> samples)
{
    // sf_write_short counts in sf_count_t; write in bounded pieces anyway so
    // a short write is seen where it happens.
    constexpr std::size_t kPiece = 1 << 16;
    // 100000 samples go out as 65536 and then 34464; an empty span writes nothing and succeeds.
    for (std::size_t offset = 0; offset < samples.size(); offset += kPiece) {
        auto const piece = samples.subspan(offset, std::min(kPiece, samples.size() - offset));
        if (sf_write_short(m_state->file.get(), piece.data(), sf_count_t(piece.size())) != sf_count_t(piece.size()))
            return std::unexpected(file_error(sf_strerror(m_state->file.get())));
    }
    return {};
}

Result<void, AudioError> MonoWavWriter::finalise()
{
    // `release` keeps the deleter from closing the handle a second time. The handle is invalid
    // after `sf_close`, whatever the result, so the text comes from the returned number. This
    // close must come before the descriptor's, because it still writes the header.
    if (int const result = sf_close(m_state->file.release()); result != 0)
        return std::unexpected(file_error(fmt::format("无法完成 WAV 文件：{}", sf_error_number(result))));
    if (auto closed = m_state->fd.close(); !closed)
        return std::unexpected(file_error(fmt::format("无法完成 WAV 文件：{}", core::sys::os_error_text(closed.error()))));
    return {};
}

Result<void, AudioError> write_mono_pcm16_wav(core::Fd fd, std::span<std::int16_t const> samples, std::uint32_t sample_rate)
{
    auto writer = TRY(MonoWavWriter::open(std::move(fd), sample_rate));
    TRY(writer.append(samples));
    return writer.finalise();
}

Result<WavSummary, AudioError> validate_wav(std::filesystem::path const& path)
{
    SF_INFO info {};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file)
        return std::unexpected(file_error(fmt::format("无法读取 WAV 文件 {}：{}", path.string(), sf_strerror(nullptr))));
    int const type = info.format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX)
        return std::unexpected(file_error(fmt::format("无法读取 WAV 文件 {}：not a RIFF WAVE file", path.string())));
    if (info.channels <= 0 || info.samplerate <= 0)
        return std::unexpected(AudioError::Config { "WAV 文件的声道或采样率无效。" });

    auto const channels = std::uint64_t(info.channels);
    // A frame holds one sample per channel, so 12000 stereo frames give 24000 samples; at 48000 Hz
    // that is exactly 0.25 seconds, which passes the check below. A negative frame count is taken
    // as 0 and ends as Empty.
    std::uint64_t const samples = std::uint64_t(std::max<sf_count_t>(info.frames, 0)) * channels;
    if (samples < channels)
        return std::unexpected(AudioError::Empty {});
    double const seconds = double(samples / channels) / double(info.samplerate);
    if (seconds < 0.25)
        return std::unexpected(AudioError::TooShort { seconds });
    return WavSummary { .samples = samples, .seconds = seconds };
}

}
