// Watched<T>: a value that one thread changes and another waits on, for
// the notes benchmarks take of work running on other threads. Any thread;
// a change and a wait each hold the value's lock for their moment only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace bench_support {

template<typename T>
class Watched {
public:
    T last() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    // The value once `done` holds for it; nothing when the deadline
    // passes first.
    template<typename Done>
    std::optional<T> wait_until(Done done, std::chrono::steady_clock::time_point deadline) const
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_until(lock, deadline, [&] { return done(m_value); }))
            return std::nullopt;
        return m_value;
    }

    template<typename Change>
    void change(Change change)
    {
        std::lock_guard lock(m_mutex);
        change(m_value);
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    T m_value {};
};

}
