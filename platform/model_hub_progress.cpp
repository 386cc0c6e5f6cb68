/*
 * Keeps a byte count per file under one mutex and turns the transfer threads' reports into handler
 * events. Files already in place must be entered before send_start, which takes the announced
 * total and the rate's baseline from them; after that each file goes through started, advanced and
 * completed. The private helpers take no lock and rely on the public method holding it. The
 * handler runs under that lock too, so it must not call back into this object, and a slow handler
 * delays the reporting threads.
 */
#include "platform/model_hub_progress.h"

#include <algorithm>

namespace platform {

namespace {

// Weight of the newest interval in the smoothed rate.
constexpr double kRateSmoothing = 0.3;

}

SnapshotProgress::SnapshotProgress(std::vector<std::string> const& files, HubProgressHandler* handler, std::chrono::milliseconds interval, Clock clock)
    : m_handler(handler)
    , m_interval(interval)
    , m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
    for (auto const& name : files)
        m_files.push_back({ .name = name });
}

// Null for a name outside the constructor's list, whose reports are then ignored. The pointer
// stays good because m_files does not grow after construction.
SnapshotProgress::File* SnapshotProgress::find(std::string const& name)
{
    auto it = std::ranges::find(m_files, name, &File::name);
    return it == m_files.end() ? nullptr : &*it;
}

std::uint64_t SnapshotProgress::total_done() const
{
    std::uint64_t sum = 0;
    for (auto const& file : m_files)
        sum += file.done;
    return sum;
}

std::uint64_t SnapshotProgress::total_size() const
{
    std::uint64_t sum = 0;
    // A file whose length was not announced has total 0, so its received bytes stand in: 500 done
    // of 0 counts as 500, and the sum never falls below total_done.
    for (auto const& file : m_files)
        sum += std::max(file.total, file.done);
    return sum;
}

void SnapshotProgress::already_complete(std::string const& name, std::uint64_t size)
{
    std::lock_guard lock(m_mutex);
    if (auto* file = find(name)) {
        file->done = size;
        file->total = size;
    }
}

void SnapshotProgress::send_start()
{
    std::lock_guard lock(m_mutex);
    m_last_aggregate = m_clock();
    m_last_aggregate_done = total_done();
    if (m_handler)
        m_handler->on_progress(HubStartEvent { .total_bytes = total_size() });
}

void SnapshotProgress::send_file(File const& file, HubFileState state)
{
    if (m_handler)
        m_handler->on_progress(HubFilesEvent { .files = { { .name = file.name, .done = file.done, .total = std::max(file.total, file.done), .state = state } } });
}

void SnapshotProgress::send_aggregate(std::chrono::steady_clock::time_point now, bool forced)
{
    if (!forced && now - m_last_aggregate < m_interval)
        return;
    auto const done = total_done();
    std::chrono::duration<double> const elapsed = now - m_last_aggregate;
    // The sum drops when a file starts again from byte 0, and the unsigned difference would then
    // wrap; the old rate is kept and only the baseline moves.
    if (elapsed.count() > 0 && done >= m_last_aggregate_done) {
        double const current = static_cast<double>(done - m_last_aggregate_done) / elapsed.count();
        // The first measurement is taken as it is. Later, a rate of 10 followed by an interval at
        // 20 gives 0.3 * 20 + 0.7 * 10 = 13.
        m_rate = m_rate ? kRateSmoothing * current + (1 - kRateSmoothing) * *m_rate : current;
    }
    m_last_aggregate = now;
    m_last_aggregate_done = done;
    if (m_handler)
        m_handler->on_progress(HubAggregateEvent { .done = done, .total = total_size(), .bytes_per_second = m_rate });
}

void SnapshotProgress::started(std::string const& name, std::uint64_t done, std::uint64_t total)
{
    std::lock_guard lock(m_mutex);
    auto* file = find(name);
    if (!file)
        return;
    file->done = done;
    file->total = total;
    auto const now = m_clock();
    file->last_event = now;
    send_file(*file, HubFileState::Started);
    send_aggregate(now, false);
}

void SnapshotProgress::advanced(std::string const& name, std::uint64_t done)
{
    std::lock_guard lock(m_mutex);
    auto* file = find(name);
    if (!file)
        return;
    // Stored before the interval check, so bytes from a held-back event appear in the next one.
    file->done = done;
    auto const now = m_clock();
    if (now - file->last_event >= m_interval) {
        file->last_event = now;
        send_file(*file, HubFileState::InProgress);
    }
    send_aggregate(now, false);
}

void SnapshotProgress::completed(std::string const& name, std::uint64_t size)
{
    std::lock_guard lock(m_mutex);
    auto* file = find(name);
    if (!file)
        return;
    file->done = size;
    file->total = size;
    auto const now = m_clock();
    file->last_event = now;
    send_file(*file, HubFileState::Complete);
    // Forced, so the aggregate includes the finished file even when the last one went out less
    // than an interval ago.
    send_aggregate(now, true);
}

void SnapshotProgress::send_completion()
{
    std::lock_guard lock(m_mutex);
    if (m_handler)
        m_handler->on_progress(HubCompletedEvent {});
}

}
