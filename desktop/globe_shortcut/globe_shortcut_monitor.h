// GlobeShortcutMonitor: the Globe (Fn) key as the dictation shortcut,
// served by a system event tap on a thread of its own.
//
// `start` starts the thread "zorvane-globe-shortcut", which creates the tap
// (`platform::GlobeTap`), attaches it to its run loop, reports back, and
// then runs that loop in slices of 0.1 second until told to stop. The tap
// callback (`globe_tap_callback`) runs inside those slices and hands each
// press or release edge of the key to `on_edge`, on the monitor thread
// itself. `start` waits at most `start_wait` (2 seconds) for the report and
// answers a running monitor or why none runs; every failed start has
// stopped and joined its thread before it answers.
//
// Dropping a monitor stops it: it sets the stop flag and waits for the
// thread, which notices within a slice (plus the time an edge being
// handled takes), releases the tap and, when the key was still held,
// delivers one release edge, so that a dictation held with the key does not
// stay open. No edge is delivered after the drop returned.
//
// A monitor is owned by one thread at a time (the holder of the
// `globe_monitor` slot's lock, or whoever took it out of the slot); `start`
// and the drop block their caller.
#pragma once

#include "core/shortcut_coordinator.h"
#include "core/thread.h"
#include "desktop/records/result.h"
#include "platform/globe_tap.h"
#include "platform/system_settings.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace desktop {

inline constexpr char const* kGlobeTapRefusedText = "macOS 没有允许 Zorvane 接管地球键事件";
inline constexpr char const* kGlobeThreadName = "zorvane-globe-shortcut";
inline constexpr std::chrono::milliseconds kGlobeStartWait { 2000 };
inline constexpr std::chrono::milliseconds kGlobeRunSlice { 100 };

class GlobeShortcutMonitor {
public:
    using EdgeSink = std::function<void(core::ShortcutEdge)>;

    // A `tap` of none is a system without one.
    static Result<GlobeShortcutMonitor> start(std::shared_ptr<platform::GlobeTap> tap, EdgeSink on_edge, std::chrono::milliseconds start_wait = kGlobeStartWait);

    // The keyboard and accessibility panes of the system settings. A
    // `settings` of none is a system without them.
    static Result<void> open_keyboard_settings(platform::SystemSettings* settings);
    static Result<void> open_accessibility_settings(platform::SystemSettings* settings);

    GlobeShortcutMonitor(GlobeShortcutMonitor&& other) noexcept;
    GlobeShortcutMonitor& operator=(GlobeShortcutMonitor&& other) noexcept;
    GlobeShortcutMonitor(GlobeShortcutMonitor const&) = delete;
    GlobeShortcutMonitor& operator=(GlobeShortcutMonitor const&) = delete;
    ~GlobeShortcutMonitor() { stop(); }

private:
    GlobeShortcutMonitor(std::shared_ptr<std::atomic<bool>> stop, core::Thread thread);
    void stop();

    std::shared_ptr<std::atomic<bool>> m_stop;
    std::optional<core::Thread> m_thread;
};

}
