// A component of AppState whose own subsystem is not in this build yet:
// the Globe-key monitor. Its slot in AppState stays empty until that
// subsystem fills it.
#pragma once

#include <functional>
#include <utility>

namespace desktop {

// A running Globe-key monitor; dropping it stops the monitor. Whoever
// starts one hands over how it is stopped. Owned by one thread at a time
// (the slot's lock holder, or whoever took it out of the slot).
class GlobeShortcutMonitor {
public:
    GlobeShortcutMonitor() = default;
    explicit GlobeShortcutMonitor(std::move_only_function<void()> stop)
        : m_stop(std::move(stop))
    {
    }
    GlobeShortcutMonitor(GlobeShortcutMonitor&& other) noexcept
        : m_stop(std::exchange(other.m_stop, nullptr))
    {
    }
    GlobeShortcutMonitor& operator=(GlobeShortcutMonitor&& other) noexcept
    {
        if (this != &other) {
            stop();
            m_stop = std::exchange(other.m_stop, nullptr);
        }
        return *this;
    }
    GlobeShortcutMonitor(GlobeShortcutMonitor const&) = delete;
    GlobeShortcutMonitor& operator=(GlobeShortcutMonitor const&) = delete;
    ~GlobeShortcutMonitor() { stop(); }

private:
    void stop()
    {
        if (auto stop = std::exchange(m_stop, nullptr))
            stop();
    }

    std::move_only_function<void()> m_stop;
};

}
