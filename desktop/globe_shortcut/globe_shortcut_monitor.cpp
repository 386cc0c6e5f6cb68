/*
 * Runs an event tap on its own thread and ties that thread's life to a movable owner. The starter
 * and the thread share a stop flag and a one-time report channel: the thread reports once the tap
 * is attached or refused, then polls the flag between run-loop slices. Stopping sets the flag
 * first and joins second.
 */
#include "desktop/globe_shortcut/globe_shortcut_monitor.h"

#include "core/channel.h"
#include "core/sys.h"
#include "desktop/globe_shortcut/globe_tap_callback.h"
#include "desktop/records/result.h"

#include <cstdio>
#include <fmt/format.h>
#include <utility>

namespace desktop {

namespace {

using StartReport = Result<void>;

// The thread body. Its report sender goes with it, so a thread that ends
// without reporting is seen by `start` as a disconnected channel.
void run_monitor(platform::GlobeTap* tap, GlobeShortcutMonitor::EdgeSink const& on_edge, std::atomic<bool> const& stop, core::ReplySender<StartReport> report)
{
    // Declared outside the session's scope because the callback refers to it and must not outlive
    // it.
    std::atomic<bool> fn_held { false };
    platform::GlobeTapCallback callback = [&](platform::GlobeTapEvent const& event) {
        auto decision = globe_tap_callback(event, fn_held);
        if (decision.edge)
            on_edge(*decision.edge);
        return decision.reply;
    };
    {
        auto session = tap ? tap->create(std::move(callback)) : nullptr;
        if (!session) {
            std::move(report).send(std::unexpected(kGlobeTapRefusedText));
        } else {
            if (auto attached = session->attach_to_current_run_loop(); !attached) {
                fmt::print(stderr, "zorvane: {}: the Globe-key tap has no run-loop source: {}\n", kGlobeThreadName, attached.error().text());
                return;
            }
            std::move(report).send({});
            // The flag is read only between slices, so a stop request waits for the current slice
            // of 100 ms to end.
            while (!stop.load(std::memory_order_acquire))
                session->run_for(kGlobeRunSlice);
        }
    }
    // The session is destroyed by now, so no callback can race with this last release; the
    // exchange yields true only if a press had no release yet.
    if (fn_held.exchange(false))
        on_edge(core::ShortcutEdge::Release);
}

}

GlobeShortcutMonitor::GlobeShortcutMonitor(std::shared_ptr<std::atomic<bool>> stop, core::Thread thread)
    : m_stop(std::move(stop))
    , m_thread(std::move(thread))
{
}

Result<GlobeShortcutMonitor> GlobeShortcutMonitor::start(std::shared_ptr<platform::GlobeTap> tap, EdgeSink on_edge, std::chrono::milliseconds start_wait)
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto [report, reports] = core::make_reply_channel<StartReport>();
    auto thread = core::start_named_thread(kGlobeThreadName,
        [tap = std::move(tap), on_edge = std::move(on_edge), stop, report = std::move(report)]() mutable {
            run_monitor(tap.get(), on_edge, *stop, std::move(report));
        });
    if (!thread)
        return std::unexpected(fmt::format("无法启动地球键监听任务：{}", core::sys::os_error_text(thread.error())));

    // Built before the wait, so that the failure paths below can stop and join the thread through
    // it.
    GlobeShortcutMonitor monitor(std::move(stop), std::move(*thread));
    auto outcome = reports.recv_timeout(start_wait);
    if (outcome && *outcome)
        return monitor;
    std::string text;
    if (outcome)
        text = std::move(outcome->error());
    else if (outcome.error() == core::RecvError::Timeout)
        text = "启动地球键监听超时";
    else
        text = "地球键监听任务意外结束";
    // This join is not bounded by the start wait: after a timeout it lasts until tap creation
    // returns and the thread sees the flag.
    monitor.stop();
    return std::unexpected(std::move(text));
}

// A moved-from optional would still hold a value, so the source is emptied explicitly; otherwise
// its destructor would go through a null stop flag.
GlobeShortcutMonitor::GlobeShortcutMonitor(GlobeShortcutMonitor&& other) noexcept
    : m_stop(std::move(other.m_stop))
    , m_thread(std::exchange(other.m_thread, std::nullopt))
{
}

GlobeShortcutMonitor& GlobeShortcutMonitor::operator=(GlobeShortcutMonitor&& other) noexcept
{
    if (this != &other) {
        // The old thread must be joined before its flag and handle are overwritten.
        stop();
        m_stop = std::move(other.m_stop);
        m_thread = std::exchange(other.m_thread, std::nullopt);
    }
    return *this;
}

// A thread that ended by an exception has nothing left to stop; its
// failure was logged where it happened.
void GlobeShortcutMonitor::stop()
{
    // Empty after a move or an earlier stop, which makes repeated calls harmless.
    if (!m_thread)
        return;
    m_stop->store(true, std::memory_order_seq_cst);
    (void)m_thread->join();
    m_thread.reset();
}

}
