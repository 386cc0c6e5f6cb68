#include "desktop/audio/recording_session.h"

#include "core/json_variants.h"
#include "core/sys.h"
#include "desktop/audio/recording_path.h"
#include "desktop/audio/wav_file.h"

#include <algorithm>
#include <fmt/core.h>
#include <utility>

namespace desktop {

namespace {

// The list's room: ten minutes at the device's rate, counted at 48 kHz at
// the most (57.6 MB of address space).
constexpr std::uint32_t kLargestReservedRate = 48000;
constexpr std::size_t kReservedSeconds = 600;

// The data callback for the configured sample format; none for a format
// the recording cannot take.
std::optional<platform::InputDataCallback> data_callback_for(platform::SampleFormat format, std::uint16_t channels,
    std::shared_ptr<SampleList> const& samples, std::shared_ptr<LevelCell> const& level)
{
    switch (format) {
    case platform::SampleFormat::I16:
        return platform::I16DataCallback([channels, samples, level](std::span<std::int16_t const> buffer) {
            write_interleaved_i16(buffer, channels, *samples, *level);
        });
    case platform::SampleFormat::U16:
        return platform::U16DataCallback([channels, samples, level](std::span<std::uint16_t const> buffer) {
            write_interleaved_u16(buffer, channels, *samples, *level);
        });
    case platform::SampleFormat::F32:
        return platform::F32DataCallback([channels, samples, level](std::span<float const> buffer) {
            write_interleaved_f32(buffer, channels, *samples, *level);
        });
    default:
        return std::nullopt;
    }
}

platform::StreamErrorCallback error_callback_for(std::shared_ptr<StreamErrorCell> const& cell)
{
    return [cell](std::string text) {
        if (auto guard = cell->lock())
            **guard = std::move(text);
    };
}

}

Result<RecordingSession, AudioError> RecordingSession::start(platform::AudioHost& host, std::filesystem::path const& temp_dir)
{
    auto device = host.default_input_device();
    if (!device)
        return std::unexpected(AudioError::Device { "没有找到默认输入设备，请检查系统声音设置。" });

    auto config = device->default_input_config();
    if (!config)
        return std::unexpected(AudioError::Permission { fmt::format("无法打开默认输入设备 {}：{}", device->name(), config.error().text()) });
    if (config->channels == 0 || config->sample_rate == 0)
        return std::unexpected(AudioError::Config { "默认输入设备返回了无效的声道或采样率。" });

    auto reserved = reserve_recording_path(temp_dir, nanoseconds_since_epoch());
    if (!reserved)
        return std::unexpected(AudioError::File { "无法生成唯一的临时录音文件名。" });

    RecordingSession session;
    session.path = std::move(*reserved);
    session.samples = std::make_shared<SampleList>();
    session.stream_error = std::make_shared<StreamErrorCell>();
    session.level = std::make_shared<LevelCell>(0);
    session.sample_rate = config->sample_rate;
    // Room for a long dictation, so that the capture callback does not
    // copy the growing list while the user speaks: a list that outgrows its
    // room is copied whole inside the callback and under the sample lock
    // (18 to 26 ms for one minute at 44.1 kHz, where a buffer lasts about
    // 10 ms), and the process keeps the pages of both copies. Only the
    // pages written are taken from the system, and at 44.1 or 48 kHz the
    // block is large enough for glibc's malloc to map it on its own, so the
    // stop gives it back whole.
    (*session.samples->lock())->reserve(std::size_t(std::min(config->sample_rate, kLargestReservedRate)) * kReservedSeconds);

    // Nothing of this session exists at the reserved name yet, so none of
    // the failures below has a file to remove.
    auto data = data_callback_for(config->sample_format, config->channels, session.samples, session.level);
    if (!data)
        return std::unexpected(AudioError::Config { fmt::format("暂不支持输入采样格式：{}", core::json::wire_name(config->sample_format)) });

    platform::StreamConfig const stream_config { .channels = config->channels, .sample_rate = config->sample_rate };
    auto stream = device->build_input_stream(stream_config, std::move(*data), error_callback_for(session.stream_error));
    if (!stream)
        return std::unexpected(AudioError::Permission { fmt::format("无法开始麦克风录音：{}", stream.error().text()) });
    if (auto played = (*stream)->play(); !played)
        return std::unexpected(AudioError::Permission { fmt::format("系统拒绝开始麦克风录音：{}", played.error().text()) });
    session.stream = std::move(*stream);
    session.m_writer = std::make_unique<RecordingWriter>(session.path, session.samples, session.sample_rate);
    return session;
}

AudioError RecordingSession::fail_and_remove(std::filesystem::path const& path, AudioError error)
{
    remove_if_present(path);
    return error;
}

RecordingSession::RecordingSession(RecordingSession&& other) noexcept
    : path(std::move(other.path))
    , samples(std::move(other.samples))
    , stream_error(std::move(other.stream_error))
    , level(std::move(other.level))
    , stream(std::move(other.stream))
    , sample_rate(other.sample_rate)
    , kept(other.kept)
    , m_writer(std::move(other.m_writer))
    , m_created_file(std::exchange(other.m_created_file, false))
{
}

RecordingSession& RecordingSession::operator=(RecordingSession&& other) noexcept
{
    if (this != &other) {
        RecordingSession dropped(std::move(*this));
        path = std::move(other.path);
        samples = std::move(other.samples);
        stream_error = std::move(other.stream_error);
        level = std::move(other.level);
        stream = std::move(other.stream);
        sample_rate = other.sample_rate;
        kept = other.kept;
        m_writer = std::move(other.m_writer);
        m_created_file = std::exchange(other.m_created_file, false);
    }
    return *this;
}

RecordingSession::~RecordingSession()
{
    // The writer first, so that it cannot make the file after the removal.
    (void)stop_writer(false);
    if (!kept)
        remove_own_file();
    stream.reset();
}

RecordingWriter::Outcome RecordingSession::stop_writer(bool finalise)
{
    if (!m_writer)
        return {};
    auto outcome = finalise ? m_writer->finish() : m_writer->abandon();
    m_writer.reset();
    m_created_file = m_created_file || outcome.created;
    return outcome;
}

void RecordingSession::remove_own_file()
{
    if (m_created_file)
        remove_if_present(path);
    m_created_file = false;
}

Result<CapturedAudio, AudioError> RecordingSession::finish_recording()
{
    stream.reset();

    auto discard_recording = [this](AudioError error) {
        (void)stop_writer(false);
        remove_own_file();
        return std::unexpected(std::move(error));
    };
    if (auto guard = stream_error->lock(); guard && (*guard)->has_value())
        return discard_recording(AudioError::Stream { ***guard });

    // No sample arrives any more: the writer takes the last ones.
    auto const written = stop_writer(true);

    {
        auto guard = samples->lock();
        if (!guard)
            return discard_recording(AudioError::File { "录音样本锁已损坏。" });
        if ((*guard)->empty())
            return discard_recording(AudioError::Empty {});
        // Emptied, but its memory (tens of megabytes) goes with the
        // session, which the stop drops after the text is delivered.
        (*guard)->clear();
    }

    if (written.error)
        return discard_recording(*written.error);
    if (auto valid = validate_wav(path); !valid)
        return discard_recording(valid.error());
    kept = true;
    return CapturedAudio { .path = path, .temporary = true };
}

}
