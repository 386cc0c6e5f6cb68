// SnapshotProgress: the byte counts of one snapshot download and the
// events made from them.
//
// The transfer threads report what they did; this turns it into the
// client's progress events, with per-file and aggregate events each held
// to one per interval, and calls the handler while holding its own lock,
// so events reach the handler one at a time and in order. Any thread.
#pragma once

#include "platform/model_hub.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class SnapshotProgress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    SnapshotProgress(std::vector<std::string> const& files, HubProgressHandler* handler, std::chrono::milliseconds interval, Clock clock = {});

    // Before any transfer starts: the files already in place.
    void already_complete(std::string const& name, std::uint64_t size);
    void send_start();

    // A transfer begins at `done` bytes of `total` (0: not announced).
    void started(std::string const& name, std::uint64_t done, std::uint64_t total);
    void advanced(std::string const& name, std::uint64_t done);
    void completed(std::string const& name, std::uint64_t size);
    void send_completion();

private:
    struct File {
        std::string name;
        std::uint64_t done { 0 };
        std::uint64_t total { 0 };
        std::chrono::steady_clock::time_point last_event {};
    };

    File* find(std::string const& name);
    void send_file(File const& file, HubFileState state);
    void send_aggregate(std::chrono::steady_clock::time_point now, bool forced);
    std::uint64_t total_done() const;
    std::uint64_t total_size() const;

    std::mutex m_mutex;
    HubProgressHandler* m_handler;
    std::chrono::milliseconds m_interval;
    Clock m_clock;
    std::vector<File> m_files;
    std::chrono::steady_clock::time_point m_last_aggregate {};
    std::uint64_t m_last_aggregate_done { 0 };
    std::optional<double> m_rate;
};

}
