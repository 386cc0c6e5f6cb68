// RecordingSession: one microphone recording for a dictation.
//
// `start` opens the system's default input device in its own default
// format, reserves a temporary WAV name (recording_path.h) and starts the
// capture: every buffer the audio system delivers is down-mixed to mono
// 16-bit samples and appended to `samples`, and its peak goes to `level`
// (sample_conversion.h); an error the stream reports waits in
// `stream_error`. The stop takes `stream` out and drops it, which ends the
// capture, and then `finish_recording` completes the file and checks it.
// The samples reach the file while the recording runs (recording_writer.h),
// so the stop writes only the last fraction of a second and the header.
//
// The file is created by this session, exclusively and readable by the
// user alone (0600), and only a file this session created is ever removed
// by it: a file that someone else put at the reserved name is left as it
// is, whatever fails. Dropping the session removes its file unless `kept`
// is set, then stops a stream still present.
//
// Threads: the session is owned by one thread at a time (the dictation
// steps, under the `active_capture` lock or after taking the capture out).
// `samples`, `stream_error` and `level` are shared with the capture thread
// and the live recognition; each is reached only through its own mutex or,
// for the level, as a lock-free atomic.
#pragma once

#include "desktop/audio/audio_error.h"
#include "desktop/audio/captured_audio.h"
#include "desktop/audio/recording_writer.h"
#include "desktop/audio/sample_conversion.h"
#include "desktop/records/result.h"
#include "platform/audio_host.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace desktop {

using StreamErrorCell = core::Guarded<std::optional<std::string>>;

class RecordingSession {
public:
    // `temp_dir` is the system's temporary directory ($TMPDIR or /tmp).
    [[nodiscard]] static Result<RecordingSession, AudioError> start(platform::AudioHost& host, std::filesystem::path const& temp_dir);

    // Removes the file at `path` (errors ignored) and answers `error`.
    static AudioError fail_and_remove(std::filesystem::path const& path, AudioError error);

    RecordingSession(RecordingSession&& other) noexcept;
    // Drops this session first (as its destructor would), then takes over.
    RecordingSession& operator=(RecordingSession&& other) noexcept;
    RecordingSession(RecordingSession const&) = delete;
    RecordingSession& operator=(RecordingSession const&) = delete;
    ~RecordingSession();

    // What the stop does once the live recognition has let go of the
    // samples: ends the capture if it still runs, reports a stored stream
    // error, moves every sample out (none: Empty), completes the file the
    // writer made of them (a failure after the file was created removes
    // it), checks it with `validate_wav` (a refusal removes it) and, on
    // success, sets `kept` and hands the file on as temporary. Every
    // failure leaves no file of this session behind.
    [[nodiscard]] Result<CapturedAudio, AudioError> finish_recording();

    // Whether the file at `path` is this session's own.
    bool created_file() const { return m_created_file; }

    std::filesystem::path path;
    std::shared_ptr<SampleList> samples;
    std::shared_ptr<StreamErrorCell> stream_error;
    std::shared_ptr<LevelCell> level;
    std::unique_ptr<platform::AudioInputStream> stream;
    std::uint32_t sample_rate { 0 };
    bool kept { false };

private:
    RecordingSession() = default;

    // Stops the writer; whether it made the file counts from then on.
    RecordingWriter::Outcome stop_writer(bool finalise);
    void remove_own_file();

    std::unique_ptr<RecordingWriter> m_writer;
    bool m_created_file { false };
};

}
