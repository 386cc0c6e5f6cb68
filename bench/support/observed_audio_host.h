// ObservedAudioHost: an AudioHost that hands every call on to another one
// (the real PortAudio host) and notes, for the last capture it opened,
// when the recording asked for the default device, when it asked the built
// stream to play and when that call returned, when the stream's first
// buffer had gone through the
// recording's data callback (its samples are in the recording's list by
// then), how many frames the stream delivered, the longest time the
// recording's callback took for one buffer, and when the stream was
// closed.
//
// The dictation benchmarks hand it to the real application in place of
// the Linux audio host (the first registration of a service wins), so
// they see the application's capture from outside, through the platform
// interface it already uses, without a hook inside the application.
//
// Threads: any thread may call the host and read the log; the notes of a
// buffer are taken on the audio system's capture thread, under the log's
// lock for the moment of the note. A capture is the span from one request
// for the default device to the next; a stream still running from an
// earlier capture only adds to that capture's own note.
#pragma once

#include "bench/support/watched.h"
#include "platform/audio_host.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace bench_audio {

using Clock = std::chrono::steady_clock;

struct CaptureNote {
    std::uint64_t capture { 0 }; // 1 for the first capture, then counting up
    Clock::time_point device_asked {};
    std::optional<Clock::time_point> play_asked;
    std::optional<Clock::time_point> play_returned;
    std::optional<Clock::time_point> first_buffer;
    std::optional<Clock::time_point> closed;
    std::uint64_t frames { 0 };
    std::uint32_t sample_rate { 0 };
    Clock::duration longest_callback {};
    std::uint64_t longest_callback_at_frame { 0 }; // the frames delivered before that buffer
};

class CaptureLog {
public:
    CaptureNote last() const { return m_note.last(); }

    template<typename Done>
    std::optional<CaptureNote> wait_until(Done done, Clock::time_point deadline) const
    {
        return m_note.wait_until(std::move(done), deadline);
    }

    std::uint64_t begin_capture()
    {
        std::uint64_t begun = 0;
        m_note.change([&](CaptureNote& note) {
            note = CaptureNote { .capture = note.capture + 1, .device_asked = Clock::now() };
            begun = note.capture;
        });
        return begun;
    }

    // Changes the note of `capture`, unless a later capture has begun.
    template<typename Change>
    void note(std::uint64_t capture, Change change)
    {
        m_note.change([&](CaptureNote& note) {
            if (note.capture == capture)
                change(note);
        });
    }

private:
    bench_support::Watched<CaptureNote> m_note;
};

class ObservedAudioHost final : public platform::AudioHost {
public:
    explicit ObservedAudioHost(std::shared_ptr<platform::AudioHost> inner)
        : m_inner(std::move(inner))
    {
    }

    CaptureLog const& log() const { return *m_log; }

    std::unique_ptr<platform::AudioInputDevice> default_input_device() override
    {
        auto const capture = m_log->begin_capture();
        auto device = m_inner->default_input_device();
        if (!device)
            return nullptr;
        return std::make_unique<Device>(std::move(device), m_log, capture);
    }

private:
    class Stream final : public platform::AudioInputStream {
    public:
        Stream(std::unique_ptr<platform::AudioInputStream> inner, std::shared_ptr<CaptureLog> log, std::uint64_t capture)
            : m_inner(std::move(inner))
            , m_log(std::move(log))
            , m_capture(capture)
        {
        }
        ~Stream() override
        {
            m_inner.reset();
            m_log->note(m_capture, [](CaptureNote& note) { note.closed = Clock::now(); });
        }

        core::ErrorOr<void> play() override
        {
            m_log->note(m_capture, [](CaptureNote& note) { note.play_asked = Clock::now(); });
            auto played = m_inner->play();
            m_log->note(m_capture, [](CaptureNote& note) { note.play_returned = Clock::now(); });
            return played;
        }

    private:
        std::unique_ptr<platform::AudioInputStream> m_inner;
        std::shared_ptr<CaptureLog> m_log;
        std::uint64_t m_capture;
    };

    class Device final : public platform::AudioInputDevice {
    public:
        Device(std::unique_ptr<platform::AudioInputDevice> inner, std::shared_ptr<CaptureLog> log, std::uint64_t capture)
            : m_inner(std::move(inner))
            , m_log(std::move(log))
            , m_capture(capture)
        {
        }

        std::string name() const override { return m_inner->name(); }
        core::ErrorOr<platform::InputConfig> default_input_config() override { return m_inner->default_input_config(); }

        core::ErrorOr<std::unique_ptr<platform::AudioInputStream>> build_input_stream(
            platform::StreamConfig config, platform::InputDataCallback data, platform::StreamErrorCallback error) override
        {
            m_log->note(m_capture, [&](CaptureNote& note) { note.sample_rate = config.sample_rate; });
            auto observed = std::visit(
                [&]<typename Callback>(Callback& inner) -> platform::InputDataCallback {
                    return Callback([inner = std::move(inner), log = m_log, capture = m_capture, channels = config.channels](auto buffer) mutable {
                        auto const called = Clock::now();
                        inner(buffer);
                        auto const now = Clock::now();
                        log->note(capture, [&](CaptureNote& note) {
                            if (!note.first_buffer)
                                note.first_buffer = now;
                            if (now - called > note.longest_callback) {
                                note.longest_callback = now - called;
                                note.longest_callback_at_frame = note.frames;
                            }
                            note.frames += channels == 0 ? 0 : buffer.size() / channels;
                        });
                    });
                },
                data);
            auto stream = m_inner->build_input_stream(config, std::move(observed), std::move(error));
            if (!stream)
                return std::unexpected(stream.error());
            return std::make_unique<Stream>(std::move(*stream), m_log, m_capture);
        }

    private:
        std::unique_ptr<platform::AudioInputDevice> m_inner;
        std::shared_ptr<CaptureLog> m_log;
        std::uint64_t m_capture;
    };

    std::shared_ptr<platform::AudioHost> m_inner;
    std::shared_ptr<CaptureLog> m_log { std::make_shared<CaptureLog>() };
};

}
