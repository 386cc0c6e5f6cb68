/*
 * Copies newly recorded samples out of the shared list and appends them to the WAV file, on a
 * background thread while recording runs and once more on the stopping thread. Both go through
 * `write_new_samples`, which keeps its position in `m_written` so that no sample is written twice.
 * `m_mutex` guards only `m_stopping`; the file, the position and the outcome have no lock and rely
 * on `stop` joining the thread before it touches them.
 */
#include "desktop/audio/recording_writer.h"

#include "core/sys.h"
#include "desktop/audio/wav_file.h"

#include <chrono>
#include <fcntl.h>

namespace desktop {

namespace {

constexpr auto kTurnEvery = std::chrono::milliseconds(250);

}

struct RecordingWriter::File {
    MonoWavWriter writer;
};

RecordingWriter::RecordingWriter(std::filesystem::path path, std::shared_ptr<SampleList> samples, std::uint32_t sample_rate)
    : m_path(std::move(path))
    , m_samples(std::move(samples))
    , m_sample_rate(sample_rate)
{
    auto thread = core::start_named_thread("zorvane-wav-writer", [this] { run(); });
    if (thread)
        m_thread = std::move(*thread);
}

RecordingWriter::~RecordingWriter()
{
    (void)abandon();
}

void RecordingWriter::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, kTurnEvery, [this] { return m_stopping; });
        if (m_stopping)
            break;
        // The mutex is free during the disk work, so `stop` can set the flag without waiting for a
        // write; the loop reads the flag again afterwards.
        lock.unlock();
        bool const going = write_new_samples();
        lock.lock();
        if (!going)
            break;
    }
}

bool RecordingWriter::write_new_samples()
{
    if (m_outcome.error)
        return false;
    {
        auto guard = m_samples->lock();
        // A poisoned list is the stop's to report.
        if (!guard || (*guard)->size() <= m_written)
            return true;
        auto const& all = **guard;
        // With 4000 samples written and 10000 in the list, this copies the 6000 from index 4000
        // on. It has to be a copy: once the lock is gone, an append may reallocate the list.
        m_piece.assign(all.begin() + std::ptrdiff_t(m_written), all.end());
    }
    if (!m_file) {
        auto fd = core::sys::open(m_path.string(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (!fd) {
            m_outcome.error = AudioError::File { core::sys::os_error_text(fd.error()) };
            return false;
        }
        // Set before the WAV writer opens, so that a failure from here on still tells the caller
        // there is a file to remove.
        m_outcome.created = true;
        auto writer = MonoWavWriter::open(std::move(*fd), m_sample_rate);
        if (!writer) {
            m_outcome.error = writer.error();
            return false;
        }
        m_file = std::make_unique<File>(File { .writer = std::move(*writer) });
    }
    if (auto appended = m_file->writer.append(m_piece); !appended) {
        m_outcome.error = appended.error();
        return false;
    }
    m_written += m_piece.size();
    return true;
}

RecordingWriter::Outcome RecordingWriter::stop(bool finalise)
{
    // A repeated call, such as the destructor's after `finish`, gets the stored outcome and writes
    // nothing.
    if (m_stopped)
        return m_outcome;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        (void)m_thread.join();
    m_stopped = true;
    if (finalise) {
        // The samples the last turn did not see. Without any sample no file
        // is made: an empty recording is refused before its file is needed.
        (void)write_new_samples();
        if (m_file && !m_outcome.error) {
            if (auto done = m_file->writer.finalise(); !done)
                m_outcome.error = done.error();
        }
    }
    m_file.reset();
    m_piece = {};
    return m_outcome;
}

RecordingWriter::Outcome RecordingWriter::finish()
{
    return stop(true);
}

RecordingWriter::Outcome RecordingWriter::abandon()
{
    return stop(false);
}

}
