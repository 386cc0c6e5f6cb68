// RecordingWriter: puts a recording's samples into its WAV file while the
// recording is still being made, so that the stop has only the last
// fraction of a second and the header left to write.
//
// A thread of its own ("zorvane-wav-writer") wakes every quarter of a
// second, copies the samples that arrived since its last turn out of the
// shared list (holding the list's lock only for the copy, never for the
// disk) and appends them to the file. The capture callback never waits
// for the disk. The file is created, exclusively and readable by the user
// alone (0600), at the first turn that finds samples; a name someone else
// took before that is left as it is and the failure waits for `finish`.
// After the first failure nothing more is written.
//
// The content is what writing every sample at the stop gives: one channel,
// signed 16-bit PCM at the recording's rate, the samples in recording
// order, the header finalised by `finish`.
//
// Threads: the writer's own thread does all the file work until `finish`
// or `abandon` has joined it; those two are called by the one thread that
// owns the recording session.
#pragma once

#include "core/thread.h"
#include "desktop/audio/audio_error.h"
#include "desktop/audio/sample_conversion.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace desktop {

class RecordingWriter {
public:
    struct Outcome {
        // The file at the path is this writer's own.
        bool created { false };
        // The first failure, creation included.
        std::optional<AudioError> error;
    };

    // The thread starts at once; a thread that cannot start leaves all the
    // writing to `finish`, on the caller's thread.
    RecordingWriter(std::filesystem::path path, std::shared_ptr<SampleList> samples, std::uint32_t sample_rate);
    RecordingWriter(RecordingWriter const&) = delete;
    RecordingWriter& operator=(RecordingWriter const&) = delete;
    // Abandons an unfinished file.
    ~RecordingWriter();

    // Once no samples arrive any more: writes the rest, finalises the file
    // and closes it. A failure after the file was created leaves it for the
    // caller to remove.
    Outcome finish();
    // Stops writing without finalising; the caller removes the file.
    Outcome abandon();

private:
    struct File;

    void run();
    // One turn: the new samples into the file. False after a failure.
    bool write_new_samples();
    Outcome stop(bool finalise);

    std::filesystem::path m_path;
    std::shared_ptr<SampleList> m_samples;
    std::uint32_t m_sample_rate;
    std::unique_ptr<File> m_file;
    std::size_t m_written { 0 };
    Outcome m_outcome;
    std::vector<std::int16_t> m_piece;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping { false };
    core::Thread m_thread;
    bool m_stopped { false };
};

}
